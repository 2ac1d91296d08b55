// The guessed height of a row before it is measured.
import { describe, expect, it } from "vitest";
import type { DisplayMessage } from "../../../src/chat/messages";
import { estimateRowHeight, wrappedLines } from "../../../src/chat/view/conversation/rowEstimate";

const message = (role: DisplayMessage["role"], content: string, extra: Partial<DisplayMessage> = {}) =>
  ({ id: "m", role, content, timestamp: "", ...extra }) as DisplayMessage;

describe("wrappedLines", () => {
  it.each<[string, string, number, number]>([
    ["an empty line takes one line", "", 700, 1],
    ["a short Latin line fits", "hello world", 700, 1],
    ["a hundred CJK characters wrap at 700 px", "分".repeat(100), 700, 3],
    ["Latin characters are about half as wide", "a".repeat(200), 700, 3],
    ["a column narrower than one character still counts lines", "分分", 1, 2],
    ["a character beyond the BMP is one wide character", "😀".repeat(100), 700, 3],
  ])("%s", (_name, line, width, lines) => {
    expect(wrappedLines(line, width)).toBe(lines);
  });
});

describe("estimateRowHeight", () => {
  const lines = (n: number, text: string) => Array.from({ length: n }, () => text).join("\n");

  it("counts each line by its kind: text, white space only, heading", () => {
    // The frame, one line of text, a spacer, "#x" as text (no blank after the mark), a heading.
    expect(estimateRowHeight(message("assistant", "a\n\u3000 \t\n#x\n## h"), 700)).toBe(
      48 + 28 + 8 + 28 + 38,
    );
  });

  it.each<[string, DisplayMessage, number, number]>([
    ["a one-line question", message("user", "你好"), 50, 80],
    ["a question of forty lines is cut at the bubble's height", message("user", lines(40, "x")), 100, 160],
    ["a divider", message("divider", "已压缩上下文"), 30, 50],
    ["a failed send", message("assistant", "发送失败：x", { error: true }), 60, 100],
    [
      "an answer of forty paragraphs of two lines each",
      message("assistant", lines(40, "分".repeat(60))),
      2200,
      2400,
    ],
    [
      "a code block of a hundred lines counts at its folded height",
      message("assistant", ["```ts", lines(100, "let a = 1;"), "```"].join("\n")),
      350,
      450,
    ],
    [
      "reasoning and tool steps add a closed row each",
      message("assistant", "好", {
        segments: [
          { kind: "reasoning", text: "r" },
          { kind: "tool", toolCall: { id: "t", name: "Read", arguments: "{}", status: "done" } },
          { kind: "text", text: "好" },
        ],
      }),
      120,
      160,
    ],
  ])("%s", (_name, row, low, high) => {
    const height = estimateRowHeight(row, 748);
    expect(height).toBeGreaterThanOrEqual(low);
    expect(height).toBeLessThanOrEqual(high);
  });
});

describe("white space", () => {
  it("a line is blank as trim takes it, read in place", () => {
    for (const space of [" ", "\t", "\u00a0", "\u2003", "\u3000", "\ufeff", "\u2028"]) {
      expect(estimateRowHeight(message("assistant", `a\n${space}${space}\nb`), 700)).toBe(48 + 28 + 8 + 28);
    }
    // Many blank lines are read once each: a chat's long output of empty lines stays quick.
    expect(estimateRowHeight(message("assistant", "\n".repeat(200_000) + "x"), 700)).toBe(
      48 + 200_000 * 8 + 28,
    );
  });
});
