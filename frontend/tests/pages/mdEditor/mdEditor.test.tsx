import { act, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { kSavedFlashMs, MarkdownEditorPage } from "../../../src/pages/mdEditor/MarkdownEditorPage";
import { previewHtml } from "../../../src/pages/mdEditor/previewHtml";
import { installBridge } from "../../fakes/fakeBridge";

describe("previewHtml", () => {
  it.each([
    ["# <b>标题</b>", "<h1>&lt;b&gt;标题&lt;/b&gt;</h1>"],
    ["### 三\n## 二", "<h3>三</h3><br/><h2>二</h2>"],
    ["a **粗** b **c**", "a <strong>粗</strong> b <strong>c</strong>"],
    ["- 一\n- 二", "<li>一</li><br/><li>二</li>"],
    ["```\n# x\n```", "<pre><code><br/><h1>x</h1><br/></code></pre>"],
    ["a\n\nb", "a<br/><br/>b"],
    ["**a\nb**", "**a<br/>b**"],
    ["x & y", "x &amp; y"],
  ])("%j becomes %j", (markdown, html) => {
    expect(previewHtml(markdown)).toBe(html);
  });
});

const kTarget = {
  path: "soul.md",
  title: "协作风格",
  save_kind: "awareness",
  agent_id: "a1",
  workspace: null,
};

function editor(content = "# 灵魂") {
  const bridge = installBridge("md-editor");
  let target: typeof kTarget | null = kTarget;
  let text = content;
  bridge.answer("get_md_editor_target", () => target);
  bridge.answer("read_md_editor_content", () => text);
  bridge.answer("save_md_document", () => null);
  bridge.answer("plugin:window|close", () => null);
  bridge.answer("plugin:window|destroy", () => null);
  return {
    bridge,
    // The back end's next target and document.
    switchTo(next: typeof kTarget | null, nextText: string) {
      target = next;
      text = nextText;
    },
  };
}

const field = () => screen.getByLabelText("文档内容") as HTMLTextAreaElement;
const saveButton = () => screen.getByText("保存").closest("button") as HTMLButtonElement;

describe("MarkdownEditorPage", () => {
  it("loads the target's text and tracks unsaved changes against it", async () => {
    editor();
    render(<MarkdownEditorPage />);
    await waitFor(() => expect(field().value).toBe("# 灵魂"));
    expect(screen.getByText("协作风格")).toBeTruthy();
    expect(document.title).toBe("协作风格 · Quenlow");
    expect(saveButton().disabled).toBe(true);
    fireEvent.change(field(), { target: { value: "# 灵魂!" } });
    expect(screen.getByText("未保存")).toBeTruthy();
    expect(saveButton().disabled).toBe(false);
    fireEvent.change(field(), { target: { value: "# 灵魂" } });
    expect(screen.queryByText("未保存")).toBeNull();
    expect(saveButton().disabled).toBe(true);
  });

  it("stays empty without a target", async () => {
    const { bridge, switchTo } = editor();
    switchTo(null, "");
    render(<MarkdownEditorPage />);
    await waitFor(() => expect(bridge.callsOf("get_md_editor_target")).toHaveLength(1));
    expect(screen.getByText("文档编辑")).toBeTruthy();
    expect(bridge.callsOf("read_md_editor_content")).toEqual([]);
  });

  it("saves with Ctrl+S only when dirty, naming the target it loaded", async () => {
    const { bridge } = editor();
    render(<MarkdownEditorPage />);
    await waitFor(() => expect(field().value).toBe("# 灵魂"));
    // Kept from the web view's own save even with nothing to save.
    expect(fireEvent.keyDown(window, { key: "s", ctrlKey: true })).toBe(false);
    expect(bridge.callsOf("save_md_document")).toEqual([]);

    vi.useFakeTimers({ shouldAdvanceTime: true });
    try {
      fireEvent.change(field(), { target: { value: "新的" } });
      expect(fireEvent.keyDown(window, { key: "S", metaKey: true })).toBe(false);
      await waitFor(() => expect(screen.getByText("已保存")).toBeTruthy());
      expect(bridge.callsOf("save_md_document")).toEqual([{ content: "新的", target: kTarget }]);
      expect(screen.queryByText("未保存")).toBeNull();
      // The badge's timer starts once the render has been committed.
      await act(async () => {});
      act(() => vi.advanceTimersByTime(kSavedFlashMs / 2));
      expect(screen.getByText("已保存")).toBeTruthy();
      act(() => vi.advanceTimersByTime(kSavedFlashMs / 2 + 10));
      expect(screen.queryByText("已保存")).toBeNull();
    } finally {
      vi.useRealTimers();
    }
  });

  it("keeps the text and shows why when a save fails", async () => {
    const { bridge } = editor();
    bridge.answer("save_md_document", () => {
      throw "编辑的文档已切换，本次修改未保存";
    });
    render(<MarkdownEditorPage />);
    await waitFor(() => expect(field().value).toBe("# 灵魂"));
    fireEvent.change(field(), { target: { value: "草稿" } });
    fireEvent.click(saveButton());
    expect(await screen.findByText("保存失败：编辑的文档已切换，本次修改未保存")).toBeTruthy();
    expect(field().value).toBe("草稿");
    expect(screen.getByText("未保存")).toBeTruthy();
  });

  it("asks before a close from outside discards changes", async () => {
    const { bridge } = editor();
    render(<MarkdownEditorPage />);
    await waitFor(() => expect(bridge.listenerCount("window://close-requested")).toBe(1));
    await waitFor(() => expect(field().value).toBe("# 灵魂"));
    fireEvent.change(field(), { target: { value: "改了" } });
    act(() => bridge.emit("window://close-requested", null));
    expect(screen.getByText("文档有未保存的修改，确定要退出吗？")).toBeTruthy();
    fireEvent.click(screen.getByText("取消"));
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(bridge.callsOf("plugin:window|destroy")).toEqual([]);

    fireEvent.click(screen.getByLabelText("关闭"));
    fireEvent.click(screen.getByText("退出并丢弃修改"));
    await waitFor(() => expect(bridge.callsOf("plugin:window|destroy")).toEqual([{ label: "md-editor" }]));

    // Nothing unsaved: the window just closes.
    fireEvent.change(field(), { target: { value: "# 灵魂" } });
    act(() => bridge.emit("window://close-requested", null));
    await waitFor(() => expect(bridge.callsOf("plugin:window|destroy")).toHaveLength(2));
    fireEvent.click(screen.getByLabelText("关闭"));
    await waitFor(() => expect(bridge.callsOf("plugin:window|close")).toHaveLength(1));
  });

  it("reloads for a newly opened document, asking first while there are unsaved changes", async () => {
    const { bridge, switchTo } = editor();
    render(<MarkdownEditorPage />);
    await waitFor(() => expect(field().value).toBe("# 灵魂"));
    switchTo({ ...kTarget, path: "agents.md", title: "工作手册" }, "# 手册");
    act(() => bridge.emit("md-editor:open", { path: "agents.md" }));
    await waitFor(() => expect(field().value).toBe("# 手册"));
    expect(screen.getByText("工作手册")).toBeTruthy();

    fireEvent.change(field(), { target: { value: "草稿" } });
    switchTo({ ...kTarget, path: "voice.md", title: "语音" }, "# 语音");
    act(() => bridge.emit("md-editor:open", { path: "voice.md" }));
    expect(screen.getByRole("dialog")).toBeTruthy();
    fireEvent.click(screen.getByText("取消"));
    expect(field().value).toBe("草稿");
    act(() => bridge.emit("md-editor:open", { path: "voice.md" }));
    fireEvent.click(screen.getByText("切换并丢弃修改"));
    await waitFor(() => expect(field().value).toBe("# 语音"));
    expect(screen.queryByText("未保存")).toBeNull();
  });

  it("previews the text and goes back to editing", async () => {
    editor("# 标题\n- 项");
    render(<MarkdownEditorPage />);
    await waitFor(() => expect(field().value).toBe("# 标题\n- 项"));
    fireEvent.click(screen.getByText("预览"));
    expect(screen.getByRole("heading", { name: "标题" })).toBeTruthy();
    expect(screen.getByRole("listitem").textContent).toBe("项");
    fireEvent.click(screen.getByText("编辑"));
    expect(field().value).toBe("# 标题\n- 项");
  });
});
