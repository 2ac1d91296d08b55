// The composer's pure parts: typed triggers, menu edits, send options, mirror pieces and the
// context-window numbers.
import { describe, expect, it } from "vitest";
import type { CatalogModel } from "../../src/chat/modelCatalog";
import {
  categoryShares,
  compactButtonState,
  detailText,
  formatCompactCount,
  isShortContext,
  shownPercent,
} from "../../src/composer/contextUsage";
import { mountedSkills } from "../../src/composer/ComposerMenus";
import { mirrorPieces } from "../../src/composer/InputMirror";
import {
  buildSendOptions,
  kQuestOptionsKey,
  loadQuestFlags,
  modelTakesImages,
  toggleQuestFlag,
} from "../../src/composer/sendOptions";
import {
  appendLine,
  appendToken,
  insertMention,
  menusAt,
  slashCommandText,
} from "../../src/composer/triggers";
import { loadModeState, type ModeState } from "../../src/layout/modeStore";

describe("typed triggers", () => {
  it.each([
    ["@", { mention: true, slash: false }],
    ["see @fi", { mention: true, slash: false }],
    ["see @Fi", { mention: false, slash: false }],
    ["see @f1", { mention: false, slash: false }],
    ["see @f x", { mention: false, slash: false }],
    ["/", { mention: false, slash: true }],
    ["open /usr/bin", { mention: false, slash: true }],
    ["a/b @", { mention: true, slash: false }],
    ["plain", { mention: false, slash: false }],
  ])("%j before the caret opens %j", (text, menus) => {
    expect(menusAt(text, text.length)).toEqual(menus);
  });

  it("only the text before the caret counts", () => {
    expect(menusAt("@ab and more", 3)).toEqual({ mention: true, slash: false });
    expect(menusAt("@ab and more", 5)).toEqual({ mention: false, slash: false });
  });

  it("choosing folder replaces the @ and its letters and keeps the text after the caret", () => {
    expect(insertMention("look @fo tail", 8, "folder")).toEqual({ text: "look @[folder: tail", caret: 14 });
  });

  it("a slash command fills the input with the caret at its end", () => {
    expect(slashCommandText("new")).toEqual({ text: "/new ", caret: 5 });
  });

  it.each([
    ["", "@[folder:", "@[folder:"],
    ["hi", "@[folder:", "hi @[folder:"],
  ])("appending to %j gives %j", (text, token, result) => {
    expect(appendToken(text, token)).toBe(result);
  });

  it("a page event's text goes on a new line", () => {
    expect(appendLine("", "a")).toBe("a");
    expect(appendLine("x", "a")).toBe("x\na");
  });
});

describe("send options", () => {
  const mode = (fields: Partial<ModeState>): ModeState => ({ ...loadModeState(), ...fields });
  const models: CatalogModel[] = [
    { key: "c", sortOrder: 0, enabled: true, category: "chat" },
    { key: "img", sortOrder: 1, enabled: true, category: "image" },
    { key: "vid", sortOrder: 2, enabled: true, category: "video" },
  ];
  // The composer's own media models, as entering each media mode leaves them.
  const media = { image: "img", video: "vid" };
  const both = { spec: true, goal: true, team: "experts" as const };

  it.each([
    ["chat", {}, { mode: "chat", specEnabled: false, goalEnabled: false, teamMode: "experts" }],
    ["code", {}, { mode: "code", specEnabled: true, goalEnabled: true, teamMode: "experts" }],
    [
      "image",
      {},
      {
        mode: "image",
        specEnabled: false,
        goalEnabled: false,
        teamMode: "experts",
        imageType: "poster",
        posterType: "commercial",
        imageModel: "img",
      },
    ],
    [
      "image",
      { imageType: "illustration", imageModel: "mine" },
      {
        mode: "image",
        specEnabled: false,
        goalEnabled: false,
        teamMode: "experts",
        imageType: "illustration",
        imageModel: "mine",
      },
    ],
    [
      "video",
      {},
      {
        mode: "video",
        specEnabled: false,
        goalEnabled: false,
        teamMode: "experts",
        videoSubMode: "single",
        videoModel: "vid",
      },
    ],
    [
      "music",
      {},
      {
        mode: "music",
        specEnabled: false,
        goalEnabled: false,
        teamMode: "experts",
        musicSubMode: "vocal",
        musicModel: "",
      },
    ],
  ] as const)("%s mode with %j sends %j", (workspaceMode, fields, options) => {
    expect(buildSendOptions(mode({ workspaceMode, ...fields }), both, media)).toStrictEqual(options);
  });

  it.each([
    [null, { spec: false, goal: false, team: "agent" }],
    ['{"spec":true,"goal":true,"team":"experts"}', { spec: true, goal: true, team: "experts" }],
    ['{"spec":"true","team":"boss"}', { spec: false, goal: false, team: "agent" }],
    ["not json", { spec: false, goal: false, team: "agent" }],
  ])("stored quest options %j read as %j", (stored, flags) => {
    if (stored !== null) localStorage.setItem(kQuestOptionsKey, stored);
    expect(loadQuestFlags()).toEqual(flags);
  });

  it("Spec and Goal keep at most one on when toggled", () => {
    const off = { spec: false, goal: false, team: "agent" as const };
    expect(toggleQuestFlag(off, "spec")).toEqual({ ...off, spec: true });
    expect(toggleQuestFlag({ ...off, spec: true }, "goal")).toEqual({ ...off, goal: true });
    expect(toggleQuestFlag({ ...off, goal: true }, "goal")).toEqual(off);
  });

  it.each([
    ["a model not in the list", "auto", true, true],
    ["a multimodal model", "mm", true, true],
    ["a multimodal model turned off", "mm", false, false],
    ["a text model", "c", true, false],
  ])("%s takes images: %s", (_case, key, prefsOn, takes) => {
    const list: CatalogModel[] = [...models, { key: "mm", sortOrder: 3, enabled: true, multimodal: true }];
    expect(modelTakesImages(list, key, () => prefsOn)).toBe(takes);
  });
});

describe("the input mirror", () => {
  it("cuts the text at each skill mention", () => {
    expect(mirrorPieces("use @[skill:canvas] and @[skill:报告助手]!")).toEqual([
      { kind: "text", text: "use " },
      { kind: "skill", value: "canvas" },
      { kind: "text", text: " and " },
      { kind: "skill", value: "报告助手" },
      { kind: "text", text: "!" },
    ]);
    expect(mirrorPieces("")).toEqual([]);
  });

  it("installed skills are offered by name unless built in or off", () => {
    const skill = (id: string, name: string, enabled = true) => ({
      id,
      name,
      description: `about ${name}`,
      version: "1",
      enabled,
      installed: true,
      visibility: "public",
      modes: [],
    });
    expect(
      mountedSkills([skill("canvas", "画布"), skill("x", "报告助手"), skill("y", "关掉的", false)]),
    ).toEqual([{ value: "报告助手", label: "报告助手", title: "about 报告助手" }]);
  });
});

describe("context-window numbers", () => {
  const usage = (percent: number, total = 0, window: number | undefined = 256000) => ({
    chat_id: "a",
    percent,
    total_tokens: total,
    window_tokens: window as number,
    message_count: 0,
    image_count: 0,
    summary_exists: false,
  });

  it.each([
    [0.4, 0, false],
    [0.6, 1, true],
    [20.4, 20, true],
    [20.5, 21, false],
    [130, 100, false],
  ])("percent %d shows %d, short %s", (percent, shown, short) => {
    expect(shownPercent(usage(percent))).toBe(shown);
    expect(isShortContext(shown)).toBe(short);
  });

  it("no usage shows 0 and no detail", () => {
    expect(shownPercent(null)).toBe(0);
    expect(detailText(null)).toBe("");
  });

  it.each([
    [usage(50, 0, 256000), "128.0k / 256.0k (50%)"],
    [usage(12, 30000, 1000000), "30.0k / 1.0M (12%)"],
    [usage(12, 5, 0), "12%"],
  ])("the detail of %j is %s", (record, text) => {
    expect(detailText(record)).toBe(text);
  });

  it.each([
    [1_000_000, "1.0M"],
    [999, "999"],
    [999.6, "1000"],
    [1500, "1.5k"],
    [Number.NaN, "0"],
  ])("%d is written %s", (n, text) => {
    expect(formatCompactCount(n)).toBe(text);
  });

  it("the category bar gives each category its share; without tokens there is none", () => {
    expect(
      categoryShares([
        { name: "系统", tokens: 1, color: "#111" },
        { name: "对话", tokens: 3, color: "#222" },
      ]),
    ).toEqual([
      { name: "系统", color: "#111", share: 0.25, title: "系统 25.0%" },
      { name: "对话", color: "#222", share: 0.75, title: "对话 75.0%" },
    ]);
    expect(categoryShares([{ name: "x", tokens: 0, color: "#000" }])).toEqual([]);
  });

  it.each([
    [true, false, 50, "对话进行中，暂时无法压缩", true],
    [false, true, 50, "压缩中…", true],
    [false, false, 1, "当前上下文较短，无需压缩", true],
    [false, false, 21, "压缩上下文", false],
  ])("streaming %s, compacting %s at %d%% reads %s", (streaming, compacting, percent, label, disabled) => {
    expect(compactButtonState(streaming, compacting, percent)).toMatchObject({ label, disabled });
  });
});
