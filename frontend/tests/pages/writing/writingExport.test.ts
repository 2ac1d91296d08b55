import { describe, expect, it } from "vitest";
import {
  exportFileName,
  exportedHtml,
  resolvedStyle,
  type StyleDeclarations,
} from "../../../src/pages/writing/writingExport";

// A declaration block as a table of [name, value, priority].
function declarations(rows: readonly (readonly [string, string, string?])[]): StyleDeclarations {
  return {
    length: rows.length,
    item: (index) => rows[index]![0],
    getPropertyValue: (name) => rows.find((row) => row[0] === name)?.[1] ?? "",
    getPropertyPriority: (name) => rows.find((row) => row[0] === name)?.[2] ?? "",
  };
}

const computed = declarations([
  ["font-family", '"Noto Sans CJK SC", sans-serif'],
  ["font-size", "15px"],
  ["color", "rgb(31, 31, 31)"],
  ["margin-left", "24px"],
]);

describe("the writing page's export", () => {
  it.each([
    [
      "未命名文档",
      "",
      '<!DOCTYPE html><html><head><meta charset="utf-8"><title>未命名文档</title></head><body></body></html>',
    ],
    [
      "周报",
      "<h1>本周</h1><ul><li>上线</li></ul>",
      '<!DOCTYPE html><html><head><meta charset="utf-8"><title>周报</title></head><body><h1>本周</h1><ul><li>上线</li></ul></body></html>',
    ],
    [
      "",
      "<p>a</p>",
      '<!DOCTYPE html><html><head><meta charset="utf-8"><title></title></head><body><p>a</p></body></html>',
    ],
    [
      "A & B </title><b>",
      "",
      '<!DOCTYPE html><html><head><meta charset="utf-8"><title>A &amp; B &lt;/title&gt;&lt;b&gt;</title></head><body></body></html>',
    ],
  ])("title %j and body %j make one text without line breaks", (title, body, expected) => {
    expect(exportedHtml(title, body)).toBe(expected);
  });

  it.each([
    ["未命名文档", "未命名文档.html"],
    ["Q3 报告", "Q3 报告.html"],
    ["", ".html"],
    ["上/下半年: 计划?", "上_下半年_ 计划_.html"],
  ])("%j is saved as %j", (title, name) => {
    expect(exportFileName(title)).toBe(name);
  });

  it.each<[string, (readonly [string, string, string?])[], string]>([
    [
      "a custom property's value is replaced by the computed one",
      [["font-family", "var(--font-ui)"]],
      'font-family: "Noto Sans CJK SC", sans-serif;',
    ],
    [
      "a longhand of a shorthand that named one (empty) is computed too",
      [
        ["font-family", ""],
        ["font-size", ""],
      ],
      'font-family: "Noto Sans CJK SC", sans-serif; font-size: 15px;',
    ],
    [
      "plain values stay as written, with their priority",
      [
        ["font-weight", "700"],
        ["color", "calc(var(--x) * 1)", "important"],
      ],
      "font-weight: 700; color: rgb(31, 31, 31) !important;",
    ],
    ["custom properties themselves are left out", [["--font-ui", "serif"]], ""],
    ["a value the page cannot compute is left out", [["text-indent", "var(--gone)"]], ""],
  ])("%s", (_case, declared, expected) => {
    expect(resolvedStyle(declarations(declared), computed)).toBe(expected);
  });
});
