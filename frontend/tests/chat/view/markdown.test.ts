// The chat's Markdown dialect: blocks, media lines and inline markup.
import { describe, expect, it } from "vitest";
import {
  BlockParser,
  detectMediaLine,
  parseBlocks,
  type Block,
} from "../../../src/chat/view/markdown/blocks";
import { renderInline } from "../../../src/chat/view/markdown/inline";
import { skillList } from "../../../src/chat/skills";

const types = (text: string) => parseBlocks(text).map((b) => b.type);

describe("blocks", () => {
  it.each<[string, string, Partial<Block>[]]>([
    ["a fence with js", "```js\nlet a;\n```", [{ type: "code", content: "let a;", lang: "js" }]],
    ["a bare fence", "```\nx\n```", [{ type: "code", content: "x", lang: "" }]],
    [
      "an unclosed fence runs to the end",
      "a\n```py\nx\n# y",
      [{ type: "p" }, { type: "code", content: "x\n# y", lang: "py" }],
    ],
    ["an empty code block", "```\n```", [{ type: "code", content: "" }]],
    [
      "headings",
      "# a\n## b\n### c",
      [
        { type: "h1", content: "a" },
        { type: "h2", content: "b" },
        { type: "h3", content: "c" },
      ],
    ],
    ["four hash marks are a paragraph", "#### d", [{ type: "p", content: "#### d" }]],
    ["an indented bullet is a paragraph", "  - x", [{ type: "p", content: "  - x" }]],
    [
      "bullets",
      "- a\n* b",
      [
        { type: "li", content: "a" },
        { type: "li", content: "b" },
      ],
    ],
    ["an ordered item drops its number", "12. word", [{ type: "oli", content: "word" }]],
    ["a number with a parenthesis is a paragraph", "1) x", [{ type: "p", content: "1) x" }]],
    ["one line break gives two paragraphs", "a\nb", [{ type: "p" }, { type: "p" }]],
    ["an empty line is a spacer", "a\n\nb", [{ type: "p" }, { type: "br" }, { type: "p" }]],
    [
      "a fence must start the line",
      " ```\nx",
      [
        { type: "p", content: " ```" },
        { type: "p", content: "x" },
      ],
    ],
    ["trailing blanks of code are dropped", "```\nx  \n\n```", [{ type: "code", content: "x" }]],
  ])("%s", (_name, text, expected) => {
    const blocks = parseBlocks(text);
    expect(blocks).toHaveLength(expected.length);
    blocks.forEach((block, i) => expect(block).toMatchObject(expected[i]!));
  });

  it("a media line is its own block", () => {
    expect(parseBlocks("  https://x.test/a.PNG?x=1  ")).toEqual([
      { type: "image", content: "", url: "https://x.test/a.PNG?x=1", caption: "" },
    ]);
    expect(types("see https://x.test/a.png here")).toEqual(["p"]);
  });

  it("growing text parsed piece by piece gives the same blocks as at once, keeping finished ones", () => {
    const text =
      "# Title\nSome **bold** text\n\n```ts\nconst a = 1;\nconst b = 2;\n```\n- item\n12. ordered\nhttps://x.test/v.mp4\nlast line";
    for (const step of [1, 3, 7, 13]) {
      const parser = new BlockParser();
      let previous: Block[] = [];
      for (let end = step; end < text.length + step; end += step) {
        const blocks = parser.update(text.slice(0, end));
        expect(blocks).toEqual(parseBlocks(text.slice(0, end)));
        // Blocks of lines that were complete before are the very same objects.
        const stable = Math.max(0, previous.length - 2);
        for (let i = 0; i < stable; i++) expect(blocks[i]).toBe(previous[i]);
        previous = blocks;
      }
    }
  });

  it("a text that does not extend the previous one is parsed afresh", () => {
    const parser = new BlockParser();
    parser.update("a\nb");
    expect(parser.update("c")).toEqual([{ type: "p", content: "c" }]);
  });
});

describe("ordered item numbers", () => {
  // The numbers shown for the ordered items of a text, in order.
  const numbers = (text: string) => parseBlocks(text).flatMap((b) => (b.type === "oli" ? [b.number] : []));

  it.each<[string, string, number[]]>([
    ["a list counts from 1 whatever is written", "3. a\n7. b\n7. c", [1, 2, 3]],
    ["bullets before a list do not count", "- x\n- y\n1. 选基准\n2. 分区", [1, 2]],
    ["a paragraph between two lists starts a new count", "1. a\n2. b\n说明\n1. c\n2. d", [1, 2, 1, 2]],
    ["a heading starts a new count", "1. a\n## 下一步\n1. b", [1, 1]],
    ["a bullet starts a new count", "1. a\n- x\n2. b", [1, 1]],
    ["a code block starts a new count", "1. a\n```\nx\n```\n2. b", [1, 1]],
    ["blank lines between items keep the count", "1. a\n\n2. b\n\n\n3. c", [1, 2, 3]],
    ["an item's indented lines keep the count", "1. a\n   详情\n   - 子项\n2. b", [1, 2]],
    ["a code block inside an indented item keeps the count", "1. a\n   ```\n2. b", [1, 2]],
  ])("%s", (_name, text, expected) => {
    expect(numbers(text)).toEqual(expected);
  });

  it("a growing list numbers its items as the whole text does", () => {
    const text = "- x\n1. a\n2. b\n说明\n1. c\n\n2. d";
    const parser = new BlockParser();
    for (let end = 1; end <= text.length; end++) {
      expect(parser.update(text.slice(0, end))).toEqual(parseBlocks(text.slice(0, end)));
    }
    expect(parser.update(text).flatMap((b) => (b.type === "oli" ? [b.number] : []))).toEqual([1, 2, 1, 2]);
  });
});

describe("detectMediaLine", () => {
  it.each([
    ["an image link", "![cat](https://x.test/c)", { type: "image", url: "https://x.test/c", caption: "cat" }],
    [
      "a bare picture address with capitals and a query",
      "https://x.test/a.JPEG?w=1#f",
      { type: "image", url: "https://x.test/a.JPEG?w=1#f", caption: "" },
    ],
    [
      "a video link",
      "[clip](https://x.test/v.mp4)",
      { type: "video", url: "https://x.test/v.mp4", caption: "clip" },
    ],
    [
      "a bare video with a fragment",
      "https://x.test/v.mp4#t=3",
      { type: "video", url: "https://x.test/v.mp4#t=3", caption: "" },
    ],
    ["audio", "https://x.test/s.FLAC", { type: "audio", url: "https://x.test/s.FLAC", caption: "" }],
    ["a link to a page", "[doc](https://x.test/page)", null],
    ["a picture in a query only", "https://x.test/?f=a.png", null],
    ["not a web address", "![x](file:///a.png)", null],
    ["a link label with a picture address", "[pic](https://x.test/a.png)", null],
  ])("%s", (_name, line, expected) => {
    expect(detectMediaLine(line)).toEqual(expected);
  });
});

describe("renderInline", () => {
  it.each([
    ["an HTML image tag stays text", "<img src=x onerror=alert(1)>", "&lt;img src=x onerror=alert(1)&gt;"],
    ["quotes and ampersands are escaped", 'a & "b"', "a &amp; &quot;b&quot;"],
    ["a javascript: link stays plain", "[a](javascript:x)", "a"],
    ["a data: link stays plain", "[a](data:text/html,x)", "a"],
    ["a mailto: link stays plain", "[mail](mailto:a@b)", "mail"],
    [
      "a web link opens in a new window",
      "[a](https://x.test/?q=1&r=2)",
      '<a href="https://x.test/?q=1&amp;r=2" target="_blank" rel="noopener noreferrer">a</a>',
    ],
    ["bold and italic", "**b** and *i*", "<strong>b</strong> and <em>i</em>"],
    ["bold inside inline code", "`**x**`", "<code><strong>x</strong></code>"],
    [
      "a link inside inline code",
      "`[a](https://x.test)`",
      '<code><a href="https://x.test" target="_blank" rel="noopener noreferrer">a</a></code>',
    ],
    [
      "markers in an address do not reach the attribute",
      "[a](https://x.test/`c`/*d*)",
      '<a href="https://x.test/`c`/*d*" target="_blank" rel="noopener noreferrer">a</a>',
    ],
    [
      "a quote cannot leave the attribute",
      '[a](https://x.test/"onmouseover="x)',
      '<a href="https://x.test/&quot;onmouseover=&quot;x" target="_blank" rel="noopener noreferrer">a</a>',
    ],
    ["file mentions stay as written", "@[file:/a/b.txt]", "@[file:/a/b.txt]"],
  ])("%s", (_name, text, html) => {
    expect(renderInline(text)).toBe(html);
  });

  it("a skill mention becomes a chip whose id is unescaped once before its label is made", () => {
    skillList.set([]);
    expect(renderInline("@[skill:canvas]")).toBe('<span class="q-skill-chip">生成式 UI</span>');
    expect(renderInline("@[skill:a&b]")).toBe('<span class="q-skill-chip">a&amp;b</span>');
    expect(renderInline('@[skill:<x>"]')).toBe('<span class="q-skill-chip">&lt;x&gt;&quot;</span>');
  });

  it("markup made from an HTML-like text creates no element", () => {
    const host = document.createElement("div");
    host.innerHTML = renderInline(
      '<img src=x onerror="window.__hit=1"> <script>x</script> [a](javascript:alert(1))',
    );
    expect(host.querySelector("img, script")).toBeNull();
    expect(host.querySelector("a")).toBeNull();
    expect(host.textContent).toBe('<img src=x onerror="window.__hit=1"> <script>x</script> a)');
  });
});
