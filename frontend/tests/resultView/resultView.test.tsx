// The result view against the fake bridge: loading and failing, the header and tiles, and
// every section kind as the user sees and uses it.
import { fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { ResultView } from "../../src/resultView/ResultView";
import { installBridge } from "../fakes/fakeBridge";

const kPath = "/w/报告/board.canvas.json";

function showFile(content: unknown) {
  const bridge = installBridge("artifact-viewer");
  bridge.answer("read_file_content", () => (typeof content === "string" ? content : JSON.stringify(content)));
  return bridge;
}

async function shown(content: unknown) {
  const bridge = showFile(content);
  const view = render(<ResultView filePath={kPath} />);
  await waitFor(() => expect(view.container.querySelector('[data-state="shown"]')).toBeTruthy());
  return { bridge, ...view };
}

const section = (container: HTMLElement, type: string) =>
  container.querySelector(`[data-section="${type}"]`) as HTMLElement;

function installClipboard(fail = false) {
  const writes: string[] = [];
  Object.defineProperty(navigator, "clipboard", {
    configurable: true,
    value: {
      writeText: async (text: string) => {
        if (fail) throw new Error("denied");
        writes.push(text);
      },
    },
  });
  return writes;
}

describe("ResultView loading", () => {
  it("shows the loading text, then the document's header and tiles", async () => {
    showFile({
      title: "季度看板",
      summary: "本季度整体平稳",
      metrics: [
        { label: "收入", value: "1.2 亿", note: "同比 +8%", tone: "success" },
        { label: "故障", value: 3, tone: "danger" },
        { label: "工单", value: 12, tone: "odd" },
      ],
    });
    render(<ResultView filePath={kPath} />);
    expect(screen.getByText("结果视图加载中…")).toBeTruthy();
    expect((await screen.findByRole("heading", { level: 1 })).textContent).toBe("季度看板");
    expect(screen.getByText("本季度整体平稳")).toBeTruthy();
    expect(screen.getByTitle(kPath).textContent).toBe(kPath);
    expect(screen.getByText("同比 +8%")).toBeTruthy();
    expect(screen.getByText("1.2 亿").style.color).toBe("var(--color-success)");
    expect(screen.getByText("3").style.color).toBe("var(--color-error)");
    expect(screen.getByText("12").style.color).toBe("var(--color-text)");
  });

  it("uses the default title and leaves out the tiles and summary it has no data for", async () => {
    const { container } = await shown({ metrics: [] });
    expect(screen.getByRole("heading", { level: 1 }).textContent).toBe("结果视图");
    expect(container.querySelector(".q-result-metrics")).toBeNull();
    expect(container.querySelector(".q-result-summary")).toBeNull();
  });

  it.each([
    ["an empty file", "", "结果视图加载失败：文件内容为空"],
    ["a malformed file", '{"title": ', "结果视图加载失败：文件不是有效的 JSON"],
    ["a list", "[]", "结果视图加载失败：文件内容不是 JSON 对象"],
  ])("fails for %s with its reason", async (_name, content, message) => {
    showFile(content);
    render(<ResultView filePath={kPath} />);
    expect(await screen.findByText(message)).toBeTruthy();
    expect(screen.getByText("重试")).toBeTruthy();
  });

  it("shows a failed read and reads again on 重试", async () => {
    const bridge = installBridge("artifact-viewer");
    let reads = 0;
    bridge.answer("read_file_content", () => {
      reads += 1;
      if (reads === 1) throw "读取失败: No such file or directory";
      return '{"title": "第二次"}';
    });
    render(<ResultView filePath={kPath} />);
    expect(await screen.findByText("结果视图加载失败：读取失败: No such file or directory")).toBeTruthy();
    fireEvent.click(screen.getByText("重试"));
    expect((await screen.findByRole("heading", { level: 1 })).textContent).toBe("第二次");
    expect(bridge.callsOf("read_file_content")).toEqual([{ path: kPath }, { path: kPath }]);
  });

  it("reads the new file when the path changes", async () => {
    const bridge = installBridge("artifact-viewer");
    bridge.answer("read_file_content", ({ path }) => JSON.stringify({ title: String(path) }));
    const { rerender } = render(<ResultView filePath="/w/a.canvas.json" />);
    expect((await screen.findByRole("heading", { level: 1 })).textContent).toBe("/w/a.canvas.json");
    rerender(<ResultView filePath="/w/b.canvas.json" />);
    await waitFor(() =>
      expect(screen.getByRole("heading", { level: 1 }).textContent).toBe("/w/b.canvas.json"),
    );
  });
});

describe("ResultView charts", () => {
  it("draws a pie with tooltips, its total and a legend, and skips unknown sections", async () => {
    const { container } = await shown({
      sections: [
        {
          type: "chart",
          chart: "pie",
          title: "渠道占比",
          data: [
            { label: "线上", value: 3 },
            { label: "线下", value: 1 },
            { label: "退款", value: -2 },
          ],
        },
        { type: "chart", chart: "radar" },
        { type: "gallery" },
      ],
    });
    expect(container.querySelectorAll(".q-result-section")).toHaveLength(1);
    const pie = section(container, "pie");
    expect(within(pie).getByRole("heading").textContent).toBe("渠道占比");
    const titles = [...pie.querySelectorAll("circle title")].map((t) => t.textContent);
    expect(titles).toEqual(["线上: 3 (75%)", "线下: 1 (25%)", "退款: 0 (0%)"]);
    expect(within(pie).getByText("4")).toBeTruthy();
    expect(within(pie).getByText("合计")).toBeTruthy();
    expect(within(pie).getByText("-2")).toBeTruthy();
    expect(pie.querySelector("circle")!.getAttribute("transform")).toBe("rotate(-90 50 50)");
  });

  it("draws the grey ring for a pie with nothing above 0", async () => {
    const { container } = await shown({
      sections: [
        {
          type: "chart",
          chart: "pie",
          data: [
            { label: "甲", value: 0 },
            { label: "乙", value: -1 },
          ],
        },
      ],
    });
    const pie = section(container, "pie");
    const circles = pie.querySelectorAll("circle");
    expect(circles).toHaveLength(1);
    expect(circles[0]!.getAttribute("stroke")).toBe("var(--color-fill-tertiary)");
    expect(pie.querySelector("svg text")!.textContent).toBe("0");
    expect(within(pie).getAllByText("(0%)")).toHaveLength(2);
  });

  it("draws bars with their written values and a minimum width", async () => {
    const { container } = await shown({
      sections: [
        {
          type: "chart",
          chart: "bar",
          data: [
            { label: "华东", value: 40 },
            { label: "华北", value: 0 },
            { label: "西部", value: "n/a" },
          ],
        },
      ],
    });
    const bars = [...section(container, "bar").querySelectorAll<HTMLElement>(".q-result-bar")];
    expect(bars.map((b) => b.style.width)).toEqual(["100%", "1.5%", "1.5%"]);
    expect(screen.getByText("n/a")).toBeTruthy();
    expect(screen.getByTitle("华东").textContent).toBe("华东");
  });

  it("draws line series through their points, with dot tooltips and a legend", async () => {
    const { container } = await shown({
      sections: [
        {
          type: "chart",
          chart: "line",
          categories: ["一月", "二月", "三月"],
          series: [
            { name: "收入", values: [0, 5, 10] },
            { name: "支出", values: [2, 2, 2] },
          ],
        },
      ],
    });
    const line = section(container, "line");
    const polylines = line.querySelectorAll("polyline");
    expect(polylines[0]!.getAttribute("points")).toBe("34,174 251,93 468,12");
    expect(polylines[1]!.getAttribute("stroke")).toBe("var(--color-purple)");
    expect([...line.querySelectorAll("circle title")].map((t) => t.textContent)).toContain("支出: 2");
    expect(within(line).getByText("收入")).toBeTruthy();
    expect(within(line).getByText("三月")).toBeTruthy();
  });
});

describe("ResultView table", () => {
  const table = {
    type: "table",
    title: "文件",
    columns: ["名称", "行数"],
    rows: [
      ["b.ts", "10"],
      ["a.ts", "9"],
      ["c.ts", "100"],
    ],
  };
  const names = (container: HTMLElement) =>
    [...section(container, "table").querySelectorAll("tbody tr")].map(
      (tr) => tr.firstElementChild!.textContent,
    );

  it("sorts by a header's column, numbers as numbers, and reverses on a second click", async () => {
    const { container } = await shown({ sections: [table] });
    expect(names(container)).toEqual(["b.ts", "a.ts", "c.ts"]);
    fireEvent.click(screen.getByRole("button", { name: "行数" }));
    expect(names(container)).toEqual(["a.ts", "b.ts", "c.ts"]);
    expect(screen.getByText("↑")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: /^行数/ }));
    expect(names(container)).toEqual(["c.ts", "b.ts", "a.ts"]);
    expect(screen.getByText("↓")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "名称" }));
    expect(names(container)).toEqual(["a.ts", "b.ts", "c.ts"]);
    expect(screen.queryByText("↓")).toBeNull();
  });

  it("filters rows, clears the filter, and says when no row is left", async () => {
    const { container } = await shown({ sections: [table] });
    const field = screen.getByPlaceholderText("筛选…");
    expect(screen.queryByText("清除")).toBeNull();
    fireEvent.change(field, { target: { value: " A.TS " } });
    expect(names(container)).toEqual(["a.ts"]);
    fireEvent.change(field, { target: { value: "zzz" } });
    const empty = screen.getByText("暂无数据");
    expect(empty.getAttribute("colspan")).toBe("2");
    fireEvent.click(screen.getByText("清除"));
    expect((field as HTMLInputElement).value).toBe("");
    expect(names(container)).toHaveLength(3);
  });

  it("shows hostile cells as plain text", async () => {
    const { container } = await shown({
      sections: [{ type: "table", columns: ["<b>x</b>"], rows: [['<img src=x onerror="alert(1)">']] }],
    });
    expect(container.querySelector("img")).toBeNull();
    expect(container.querySelector("th b")).toBeNull();
    expect(screen.getByText('<img src=x onerror="alert(1)">')).toBeTruthy();
  });

  it("renders and filters a long table", async () => {
    const rows = Array.from({ length: 300 }, (_, i) => [`行${i}`, String(i)]);
    const { container } = await shown({ sections: [{ type: "table", columns: ["名", "值"], rows }] });
    fireEvent.change(screen.getByPlaceholderText("筛选…"), { target: { value: "行299" } });
    expect(names(container)).toEqual(["行299"]);
  });
});

describe("ResultView issues", () => {
  const issues = {
    type: "issues",
    items: [
      { priority: "P0", title: "空指针", file: "src/a.ts", evidence: "第 3 行", impact: "崩溃", fix: "判空" },
      { title: "慢查询" },
    ],
  };

  it("shows each card's fields and badge, P3 when the priority is missing", async () => {
    const { container } = await shown({ sections: [issues] });
    const cards = section(container, "issues").querySelectorAll("li");
    expect(cards[0]!.querySelector(".q-result-badge-p0")!.textContent).toBe("P0");
    expect(within(cards[0] as HTMLElement).getByTitle("src/a.ts")).toBeTruthy();
    expect(within(cards[0] as HTMLElement).getByText("证据：第 3 行")).toBeTruthy();
    expect(within(cards[0] as HTMLElement).getByText("影响：崩溃")).toBeTruthy();
    expect(within(cards[0] as HTMLElement).getByText("修复：判空")).toBeTruthy();
    expect(cards[1]!.querySelector(".q-result-badge-p3")!.textContent).toBe("P3");
    expect(cards[1]!.querySelectorAll("p")).toHaveLength(0);
  });

  it("copies the fix instruction, confirms on the card last copied, then reads as before", async () => {
    const writes = installClipboard();
    await shown({ sections: [issues] });
    const buttons = screen.getAllByText("AI 修复（复制指令）");
    fireEvent.click(buttons[0]!);
    expect(await screen.findByText("已复制，粘贴到对话框继续")).toBeTruthy();
    fireEvent.click(screen.getAllByText("AI 修复（复制指令）")[0]!);
    await waitFor(() => expect(writes).toHaveLength(2));
    expect(writes[1]).toBe("请修复以下问题：\n优先级：P3\n问题：慢查询");
    await waitFor(() => {
      const cards = screen.getAllByRole("listitem");
      expect(within(cards[1]!).queryByText("已复制，粘贴到对话框继续")).toBeTruthy();
      expect(within(cards[0]!).queryByText("AI 修复（复制指令）")).toBeTruthy();
    });
    await waitFor(() => expect(screen.getAllByText("AI 修复（复制指令）")).toHaveLength(2), {
      timeout: 4000,
    });
  });

  it("changes nothing when the clipboard fails", async () => {
    installClipboard(true);
    await shown({ sections: [issues] });
    fireEvent.click(screen.getAllByText("AI 修复（复制指令）")[0]!);
    await new Promise((resolve) => queueMicrotask(() => resolve(null)));
    expect(screen.getAllByText("AI 修复（复制指令）")).toHaveLength(2);
    expect(screen.queryByText("已复制，粘贴到对话框继续")).toBeNull();
  });
});

describe("ResultView timeline and Markdown", () => {
  it("lists timeline events in order", async () => {
    const { container } = await shown({
      sections: [
        {
          type: "timeline",
          events: [
            { time: "09:00", label: "开始构建" },
            { time: "09:05", label: "测试通过" },
          ],
        },
      ],
    });
    const rows = section(container, "timeline").querySelectorAll("li");
    expect([...rows].map((r) => r.textContent)).toEqual(["09:00开始构建", "09:05测试通过"]);
  });

  it("renders its Markdown with inline rules and nothing the file smuggles in", async () => {
    const { container } = await shown({
      sections: [
        {
          type: "markdown",
          content: [
            "# 结论",
            "## 细节",
            "- **重要** 见 [文档](https://example.com)",
            "[坏链接](javascript:alert(1)) <script>alert(1)</script><img src=x onerror=alert(1)>",
            "| 列 |",
            "| --- |",
            "```",
            "<b>代码</b>",
            "```",
          ].join("\n"),
        },
      ],
    });
    const md = section(container, "markdown");
    expect(md.querySelector("h2")!.textContent).toBe("结论");
    expect(md.querySelector("h3")!.textContent).toBe("细节");
    expect(md.querySelector("strong")!.textContent).toBe("重要");
    const link = md.querySelector("a")!;
    expect(link.getAttribute("href")).toBe("https://example.com");
    expect(link.getAttribute("rel")).toBe("noopener noreferrer");
    expect(md.querySelectorAll("a")).toHaveLength(1);
    expect(md.querySelector("script, img, b")).toBeNull();
    expect(md.textContent).toContain("[坏链接](javascript:alert(1)) <script>alert(1)</script>");
    expect(within(md).getByText("暂无数据")).toBeTruthy();
    expect(md.querySelector("pre")!.textContent).toBe("<b>代码</b>\n");
  });
});

describe("ResultView with hostile chart data", () => {
  const kMarkup = '<img src=x onerror="alert(1)"><svg onload="alert(2)">';

  it.each([
    ["pie", { type: "chart", chart: "pie", data: [{ label: kMarkup, value: 1 }] }],
    ["bar", { type: "chart", chart: "bar", data: [{ label: kMarkup, value: 1 }] }],
    [
      "line",
      { type: "chart", chart: "line", categories: [kMarkup], series: [{ name: kMarkup, values: [1] }] },
    ],
  ])("a %s chart shows markup in its labels as text", async (type, chart) => {
    const { container } = await shown({ sections: [chart] });
    const body = section(container, type);
    expect(body.querySelector("img")).toBeNull();
    expect(body.querySelectorAll("svg")).toHaveLength(type === "bar" ? 0 : 1);
    expect(body.textContent).toContain(type === "line" ? kMarkup.slice(0, 8) : kMarkup);
  });

  it.each([
    ["a text", "12"],
    ["an object", { valueOf: 3 }],
    ["a list", [4]],
    ["null", null],
    ["a huge number", "1e400"],
  ])("a value that is %s counts as 0 and the chart still draws", async (_name, value) => {
    const { container } = await shown({
      sections: [
        {
          type: "chart",
          chart: "bar",
          data: [
            { label: "甲", value },
            { label: "乙", value: 2 },
          ],
        },
      ],
    });
    const widths = [...section(container, "bar").querySelectorAll<HTMLElement>(".q-result-bar")].map(
      (bar) => bar.style.width,
    );
    expect(widths).toEqual(["1.5%", "100%"]);
  });

  it("draws a pie of two hundred items", async () => {
    const data = Array.from({ length: 200 }, (_, i) => ({ label: `项${i}`, value: i }));
    const { container } = await shown({ sections: [{ type: "chart", chart: "pie", data }] });
    expect(section(container, "pie").querySelectorAll("circle")).toHaveLength(200);
  });
});
