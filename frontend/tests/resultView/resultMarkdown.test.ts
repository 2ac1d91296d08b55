// The result view's simple Markdown: its blocks and its inline rules.
import { describe, expect, it } from "vitest";
import { inlineMarkup, parseResultMarkdown, type MarkdownBlock } from "../../src/resultView/resultMarkdown";

describe("parseResultMarkdown", () => {
  it.each<[string, string, MarkdownBlock[]]>([
    [
      "headings, items and paragraphs",
      "# 一\n## 二\n### 三\n#### 四\n- 甲\n* 乙\n12.  丙\n文字   ",
      [
        { kind: "heading", level: 1, text: "一" },
        { kind: "heading", level: 2, text: "二" },
        { kind: "heading", level: 3, text: "三" },
        { kind: "paragraph", text: "#### 四" },
        { kind: "item", text: "甲" },
        { kind: "item", text: "乙" },
        { kind: "item", text: "丙" },
        { kind: "paragraph", text: "文字" },
      ],
    ],
    [
      "a table with header and rows",
      "| 名称 | 数量 |\n|:---|---:|\n| a | 1 |\n| b |  |\n\n后文",
      [
        { kind: "table", header: ["名称", "数量"], rows: [["a", "1"], ["b"]] },
        { kind: "paragraph", text: "后文" },
      ],
    ],
    ["a table with a header only", "| 名称 |\n| --- |", [{ kind: "emptyTable" }]],
    [
      "a code block keeps its lines and closes an open table",
      "| h |\n| r |\n```ts\nconst a = 1;  \n\n# not a heading\n```",
      [
        { kind: "table", header: ["h"], rows: [["r"]] },
        { kind: "code", text: "const a = 1;\n\n# not a heading\n" },
      ],
    ],
    ["an unclosed code block with text", "```\nx", [{ kind: "code", text: "x\n" }]],
    ["an unclosed empty code block", "```", []],
    ["nothing", "", []],
  ])("%s", (_name, content, blocks) => {
    expect(parseResultMarkdown(content)).toEqual(blocks);
  });
});

describe("inlineMarkup", () => {
  it.each([
    [
      "escapes markup first",
      `<img src=x onerror="a('b')">&`,
      "&lt;img src=x onerror=&quot;a(&#39;b&#39;)&quot;&gt;&amp;",
    ],
    ["code, bold and italic", "`x` **粗** *斜*", "<code>x</code> <strong>粗</strong> <em>斜</em>"],
    [
      "web links open apart from the page",
      "[文档](https://example.com/a?b=1&c=2)",
      '<a href="https://example.com/a?b=1&amp;c=2" target="_blank" rel="noopener noreferrer">文档</a>',
    ],
    ["a script address stays text", "[点我](javascript:alert(1))", "[点我](javascript:alert(1))"],
    ["a data address stays text", "[x](data:text/html,hi)", "[x](data:text/html,hi)"],
    ["other brackets stay text", "[只是括号] (x)", "[只是括号] (x)"],
    [
      "a quote in an address cannot leave the attribute",
      '[x](https://a.b/"onmouseover="alert(1))',
      '<a href="https://a.b/&quot;onmouseover=&quot;alert(1" target="_blank" rel="noopener noreferrer">x</a>)',
    ],
  ])("%s", (_name, text, markup) => {
    expect(inlineMarkup(text)).toBe(markup);
  });
});
