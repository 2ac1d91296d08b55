import { describe, expect, it } from "vitest";
import { sentences } from "../../src/lib/sentences";

describe("sentences", () => {
  it.each([
    [
      "收到一个登录链接，但本窗口没有发起登录。请确认这是你的账号：",
      ["收到一个登录链接，但本窗口没有发起登录。", "请确认这是你的账号："],
    ],
    ["真的吗？好！走。", ["真的吗？", "好！", "走。"]],
    ["没有句号", ["没有句号"]],
    ["", []],
  ])("%j is cut into %j", (text, pieces) => {
    expect(sentences(text)).toEqual(pieces);
  });
});
