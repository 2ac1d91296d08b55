// Reading a ".canvas.json" text: every field optional, malformed input a Chinese reason.
import { describe, expect, it } from "vitest";
import { readResultDocument, type ResultDocument } from "../../src/resultView/resultDocument";

const documentOf = (text: string): ResultDocument => {
  const read = readResultDocument(text);
  if (!read.ok) throw new Error(read.error);
  return read.document;
};

describe("readResultDocument failures", () => {
  it.each([
    ["an empty text", "", "文件内容为空"],
    ["blanks only", "  \n\t", "文件内容为空"],
    ["a cut-off object", '{"title": "看板",\n "metrics": [', "文件不是有效的 JSON"],
    ["not JSON at all", "标题：看板", "文件不是有效的 JSON"],
    ["a list", "[1, 2]", "文件内容不是 JSON 对象"],
    ["a number", "42", "文件内容不是 JSON 对象"],
    ["null", "null", "文件内容不是 JSON 对象"],
  ])("%s fails with its reason", (_name, text, error) => {
    expect(readResultDocument(text)).toEqual({ ok: false, error });
  });
});

describe("readResultDocument fields", () => {
  it("reads an empty object as the default title and nothing else", () => {
    expect(documentOf("{}")).toEqual({ title: "结果视图", metrics: [], sections: [] });
    expect(documentOf('{"title": ""}').title).toBe("结果视图");
  });

  it("keeps a metric's value as written and its tone only when known", () => {
    const { metrics } = documentOf(
      JSON.stringify({
        metrics: [
          { label: "通过率", value: "98.5%", note: "较上周 +2%", tone: "success" },
          { label: "失败", value: 3, tone: "loud" },
          { value: 0 },
          "not a metric",
        ],
      }),
    );
    expect(metrics).toEqual([
      { label: "通过率", value: "98.5%", note: "较上周 +2%", tone: "success" },
      { label: "失败", value: "3", tone: "default" },
      { label: "", value: "0", tone: "default" },
    ]);
  });

  it.each<[string, unknown, unknown]>([
    [
      "a pie counts values that are not finite numbers as 0",
      {
        type: "chart",
        chart: "pie",
        title: "占比",
        data: [{ label: "甲", value: 3 }, { label: "乙", value: "七" }, { label: "丙" }],
      },
      {
        type: "pie",
        title: "占比",
        data: [
          { label: "甲", value: 3, written: "3" },
          { label: "乙", value: 0, written: "七" },
          { label: "丙", value: 0, written: "" },
        ],
      },
    ],
    ["a bar without data has none", { type: "chart", chart: "bar" }, { type: "bar", data: [] }],
    [
      "a line reads its categories and series",
      {
        type: "chart",
        chart: "line",
        categories: ["一月", 2],
        series: [{ name: "收入", values: [1, null, "x", 4] }, { values: 5 }],
      },
      {
        type: "line",
        categories: ["一月", "2"],
        series: [
          { name: "收入", values: [1, 0, 0, 4] },
          { name: "", values: [] },
        ],
      },
    ],
    [
      "a table turns every cell into its text",
      { type: "table", columns: ["名称", "数量"], rows: [["a", 10], [true, null, { n: 1 }], "bad row"] },
      { type: "table", columns: ["名称", "数量"], rows: [["a", "10"], ["true", "", '{"n":1}'], []] },
    ],
    [
      "issues keep only the fields they have",
      { type: "issues", items: [{ title: "越界", priority: "P0", fix: "检查下标" }, { file: "a.ts" }] },
      {
        type: "issues",
        items: [
          { title: "越界", priority: "P0", fix: "检查下标" },
          { title: "", file: "a.ts" },
        ],
      },
    ],
    [
      "a timeline reads its events",
      { type: "timeline", events: [{ time: "09:00", label: "开始" }, 7] },
      { type: "timeline", events: [{ time: "09:00", label: "开始" }] },
    ],
    ["markdown without content is empty", { type: "markdown" }, { type: "markdown", content: "" }],
  ])("%s", (_name, section, expected) => {
    expect(documentOf(JSON.stringify({ sections: [section] })).sections).toEqual([expected]);
  });

  it("skips unknown section types and chart kinds, and keeps the order of the rest", () => {
    const { sections } = documentOf(
      JSON.stringify({
        sections: [
          { type: "markdown", content: "一" },
          { type: "chart", chart: "radar", data: [] },
          { type: "video" },
          { chart: "pie" },
          null,
          { type: "markdown", content: "二" },
        ],
        metrics: "none",
      }),
    );
    expect(sections).toEqual([
      { type: "markdown", content: "一" },
      { type: "markdown", content: "二" },
    ]);
  });
});
