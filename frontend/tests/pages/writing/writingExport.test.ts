import { describe, expect, it } from "vitest";
import { exportFileName, exportedHtml } from "../../../src/pages/writing/writingExport";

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
  ])("title %j and body %j make one text without line breaks", (title, body, expected) => {
    expect(exportedHtml(title, body)).toBe(expected);
  });

  it.each([
    ["未命名文档", "未命名文档.html"],
    ["Q3 报告", "Q3 报告.html"],
    ["", ".html"],
  ])("%j is downloaded as %j", (title, name) => {
    expect(exportFileName(title)).toBe(name);
  });
});
