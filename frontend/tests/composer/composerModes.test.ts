// The composer's mode tables: which pills each mode shows, unknown stored values, and the
// default media model of a media mode.
import { describe, expect, it } from "vitest";
import {
  companyTemplate,
  composerModes,
  rowOf,
  toolPillsOf,
  videoSubModes,
  withDefaultMediaModel,
} from "../../src/composer/composerModes";

describe("the composer's modes", () => {
  it("the mode menu lists six modes in order", () => {
    expect(composerModes.map((m) => m.label)).toEqual(["通用", "代码", "图片", "音乐", "视频", "公司"]);
  });

  it.each([
    ["chat", []],
    ["code", ["team", "questChips"]],
    ["image", ["imageType"]],
    ["music", ["musicSubMode"]],
    ["video", ["videoSubMode"]],
    ["company", ["template"]],
    ["quest", []],
  ])("%s mode shows the pills %j", (mode, pills) => {
    expect(toolPillsOf(mode)).toEqual(pills);
  });

  it.each([
    ["movie", "电影"],
    ["gone", "单视频"],
    ["", "单视频"],
  ])("the video sub-mode %j shows %s", (id, label) => {
    expect(rowOf(videoSubModes, id).label).toBe(label);
  });

  it("the company template holds the four slots in order", () => {
    const slots = ["【产品】", "【预算】", "【时间】", "【目标】"].map((s) => companyTemplate.indexOf(s));
    expect(slots.every((at) => at >= 0)).toBe(true);
    expect([...slots].sort((a, b) => a - b)).toEqual(slots);
  });
});

describe("default media models", () => {
  const models = [
    { key: "c", category: "chat" },
    { key: "img-2", category: "image" },
    { key: "img-3", category: "image" },
    { key: "song", category: "music" },
  ];

  it.each([
    ["image", {}, { image: "img-2" }],
    ["image", { image: "img-3" }, { image: "img-3" }],
    ["music", { image: "img-3" }, { image: "img-3", music: "song" }],
    ["video", {}, {}],
    ["chat", {}, {}],
    ["code", { video: "v" }, { video: "v" }],
  ] as const)("%s mode with %j gives %j", (mode, current, next) => {
    expect(withDefaultMediaModel(current, mode, models)).toEqual(next);
  });
});
