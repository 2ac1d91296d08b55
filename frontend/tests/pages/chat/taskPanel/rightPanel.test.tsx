// The task panel over a scripted bridge: the chat page shows it in code mode, its tabs and rail,
// the bound folder and its changes, the file tree, the knowledge tab and the experts tab.
import { act, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { MemoryRouter } from "react-router";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { chatStore } from "../../../../src/chat/chatStore";
import type { StoreCore } from "../../../../src/chat/storeCore";
import { kOutsideLayout, LayoutContext } from "../../../../src/layout/LayoutContext";
import { kWorkspaceChangedEvent } from "../../../../src/layout/workspaceFolders";
import { ChatPage } from "../../../../src/pages/chat/ChatPage";
import { kInitialPanelState, panelState } from "../../../../src/pages/chat/taskPanel/panelState";
import { RightPanel } from "../../../../src/pages/chat/taskPanel/RightPanel";
import { installBridge, type FakeBridge } from "../../../fakes/fakeBridge";

let bridge: FakeBridge;
const core = () => (chatStore as unknown as { core: StoreCore }).core;

// A promise with its resolve, for answers that arrive when the test says.
function deferred<T>() {
  let resolve!: (value: T) => void;
  const promise = new Promise<T>((r) => (resolve = r));
  return { promise, resolve };
}

const dir = (path: string, name: string, is_dir: boolean, size = 0) => ({
  name,
  path: `${path}/${name}`,
  is_dir,
  size,
  modified: null,
});

// A folder /w with src/ (main.cpp, util.h) and README.md.
const kTree: Record<string, unknown[]> = {
  "/w": [dir("/w", "src", true), dir("/w", "README.md", false, 2048)],
  "/w/src": [dir("/w/src", "main.cpp", false, 10), dir("/w/src", "util.h", false, 5)],
  "/other": [dir("/other", "notes.txt", false, 3)],
};

function serveFolder(folder: string | null) {
  bridge
    .answer("get_setting", (args) => (args.key === "workspace_dir" ? folder : null))
    .answer("list_directory", (args) => {
      const entries = kTree[args.path as string];
      if (!entries) throw "目录不存在";
      return entries;
    })
    .answer("read_file_content", (args) => `content of ${args.path as string}`)
    .answer("list_knowledge_cards", () => [])
    .answer("read_knowledge_wiki", () => {
      throw "尚未生成";
    });
}

const tab = (name: string) => screen.getByRole("tab", { name });
const tabNames = () =>
  within(document.querySelector<HTMLElement>(".q-tp-tabs")!)
    .getAllByRole("tab")
    .map((t) => t.textContent);
const treeRow = (path: string) => document.querySelector<HTMLElement>(`.q-tp-tree-row[title="${path}"]`)!;

function changeFolder(detail: string | null) {
  act(() => void window.dispatchEvent(new CustomEvent(kWorkspaceChangedEvent, { detail })));
}

beforeEach(() => {
  core().reset();
  panelState.set(kInitialPanelState);
  bridge = installBridge();
  vi.spyOn(console, "error").mockImplementation(() => {});
});

describe("on the chat page", () => {
  it("code mode shows the task panel in the resizable side panel instead of the monitor", async () => {
    serveFolder("/w");
    render(
      <MemoryRouter initialEntries={["/app"]}>
        <LayoutContext.Provider value={{ ...kOutsideLayout, monitorOpen: true, workspaceMode: "code" }}>
          <ChatPage />
        </LayoutContext.Provider>
      </MemoryRouter>,
    );
    const side = screen.getByRole("complementary", { name: "任务面板" });
    expect(side.style.width).toBe("320px");
    expect(side.querySelector("[data-component='right-panel']")).toBeTruthy();
    expect(within(side).getByTitle("拖动调整面板宽度")).toBeTruthy();
    expect(screen.queryByRole("complementary", { name: "任务监控" })).toBeNull();
    await waitFor(() => expect(bridge.callsOf("get_setting")).toContainEqual({ key: "workspace_dir" }));
  });
});

describe("tabs and rail", () => {
  it("the rail opens knowledge and LAN; closing follows the open tabs; state outlives the panel", () => {
    serveFolder(null);
    const { unmount } = render(<RightPanel />);
    expect(tabNames()).toEqual(["概要", "命令", "文件"]);
    expect(tab("概要").getAttribute("aria-selected")).toBe("true");
    const rail = screen.getByRole("navigation", { name: "面板入口" });
    fireEvent.click(within(rail).getByTitle("局域网协作"));
    fireEvent.click(within(rail).getByTitle("知识面板"));
    expect(tabNames()).toEqual(["概要", "命令", "文件", "知识", "局域网"]);
    expect(tab("知识").getAttribute("aria-selected")).toBe("true");

    // Closing the active knowledge tab while LAN is open makes LAN active.
    fireEvent.click(within(tab("知识").parentElement!).getByRole("button", { name: "关闭" }));
    expect(tab("局域网").getAttribute("aria-selected")).toBe("true");
    expect(screen.getByText("局域网协作未启用。")).toBeTruthy();
    fireEvent.click(tab("群聊"));
    expect(screen.getByText("暂无群聊消息。")).toBeTruthy();

    unmount();
    render(<RightPanel />);
    expect(tab("局域网").getAttribute("aria-selected")).toBe("true");
    expect(screen.getByText("暂无群聊消息。")).toBeTruthy();
    // Closing the active LAN tab with no knowledge tab makes 概要 active.
    fireEvent.click(within(tab("局域网").parentElement!).getByRole("button", { name: "关闭" }));
    expect(tab("概要").getAttribute("aria-selected")).toBe("true");
    expect(tabNames()).toEqual(["概要", "命令", "文件"]);
  });

  it("the summary lists progress, products and references; a product opens the files tab", () => {
    serveFolder(null);
    render(<RightPanel />);
    expect(screen.getByText("暂无进展记录。")).toBeTruthy();
    expect(screen.getByText("暂无产物。")).toBeTruthy();
    expect(screen.getByText("暂无引用。")).toBeTruthy();
    act(() =>
      core().patch({
        todos: [{ id: "1", content: "发版本", status: "pending_confirmation", depends_on: [] }],
        artifacts: [
          { id: "a1", path: "out/report.pdf", abs_path: "/w/out/report.pdf", kind: "file", tool_name: null },
          { id: "a2", path: "data.csv", abs_path: "/w/data.csv", kind: "deliverable", tool_name: null },
        ],
        agentRefs: [{ kind: "mcp", name: "github" }],
      }),
    );
    const item = screen.getByText("发版本（待确认）");
    expect((item.previousElementSibling as HTMLElement).style.background).toBe("rgb(209, 213, 219)");
    expect(screen.getByText("变更文件 2")).toBeTruthy();
    expect(screen.getByText("MCP · github")).toBeTruthy();
    fireEvent.click(screen.getByTitle("打开文件：report.pdf"));
    expect(tab("文件").getAttribute("aria-selected")).toBe("true");
  });

  it("the command log lists stored and live calls, a failed one red with its error", () => {
    serveFolder(null);
    render(<RightPanel />);
    fireEvent.click(tab("命令"));
    expect(screen.getByText("暂无命令记录。")).toBeTruthy();
    expect(document.querySelector(".q-tp-transcript")!.textContent).toBe(
      "No command logs yet.\nWorkspace: 未绑定",
    );
    act(() =>
      core().patch({
        messages: [
          {
            id: "m1",
            role: "assistant",
            content: "",
            timestamp: "2026-03-01 08:00:00",
            segments: [
              {
                kind: "tool",
                toolCall: {
                  id: "c1",
                  name: "Bash",
                  arguments: "{}",
                  status: "done",
                  result: "x",
                  errorText: "exit 1",
                },
              },
            ],
          },
        ],
        toolCalls: [{ id: "c2", name: "Read", arguments: "{}", status: "running" }],
      }),
    );
    expect(screen.getByText("2 条命令")).toBeTruthy();
    const failed = screen.getByTitle("Bash");
    expect(failed.getAttribute("data-status")).toBe("error");
    expect((failed.firstElementChild as HTMLElement).style.background).toBe("rgb(220, 38, 38)");
    expect(document.querySelector(".q-tp-transcript")!.textContent).toBe("$ Bash\nexit 1\n\n$ Read\n");
  });

  it("the command log of a long chat reads the rows not read yet and lists their calls as well", async () => {
    serveFolder(null);
    const stored = Array.from({ length: 80 }, (_, k) => ({
      message_id: String(k),
      role: "assistant",
      parts: JSON.stringify([
        { type: "text", text: `t${k}` },
        ...(k === 3
          ? [{ type: "tool_use", tool_call_id: "early", name: "Glob", arguments: "{}", result: "a.txt" }]
          : []),
      ]),
      created_at: "",
      sequence: k,
    }));
    bridge
      .answer("get_chat_messages", ({ beforeSequence: before, limit }) => {
        const below = stored.filter((r) => typeof before !== "number" || r.sequence < before);
        return typeof limit === "number" ? below.slice(-limit) : below;
      })
      .answer("get_quest_state", () => ({
        chat_id: "A",
        plan_status: "none",
        plan: null,
        goal_enabled: false,
      }))
      .answer("get_context_usage", () => new Promise(() => {}));
    act(() => chatStore.selectChat("A"));
    await waitFor(() => expect(chatStore.get().hasOlderMessages).toBe(true));
    render(<RightPanel />);
    fireEvent.click(tab("命令"));
    expect(await screen.findByText("1 条命令")).toBeTruthy();
    expect(screen.getByTitle("Glob")).toBeTruthy();
    expect(bridge.callsOf("get_chat_messages").at(-1)).toEqual({ id: "A", beforeSequence: 30 });
    expect(chatStore.get().messages).toHaveLength(80);
  });

  it("experts open the tab by themselves; closed it stays closed until another expert joins", () => {
    serveFolder(null);
    render(<RightPanel />);
    const agent = (id: string, role: string, status: string) => ({
      id,
      name: `专家${id}`,
      role,
      status,
      task: "任务",
    });
    act(() => core().patch({ subagents: [agent("1", "qa", "running")] }));
    expect(tab("专家团").getAttribute("aria-selected")).toBe("true");
    expect(screen.getByText("1 位专家")).toBeTruthy();
    expect(screen.getByText("QA 工程师")).toBeTruthy();
    expect(screen.getByText("运行中")).toBeTruthy();
    expect(document.querySelector(".q-tp-expert-bar")).toBeTruthy();

    fireEvent.click(within(tab("专家团").parentElement!).getByRole("button", { name: "关闭" }));
    act(() => core().patch({ subagents: [agent("1", "qa", "done")] }));
    expect(screen.queryByRole("tab", { name: "专家团" })).toBeNull();

    act(() => core().patch({ subagents: [agent("1", "qa", "done"), agent("2", "astronaut", "pending")] }));
    expect(tab("专家团").getAttribute("aria-selected")).toBe("true");
    const unknown = screen.getByText("专家2");
    expect(unknown.parentElement!.nextElementSibling!.textContent).toBe("等待中");
    const icon = unknown.closest(".q-tp-expert-head")!.querySelector(".q-tp-expert-icon") as HTMLElement;
    expect(icon.style.color).toBe("rgb(107, 114, 128)");
  });
});

describe("the bound folder", () => {
  it("a failing read leaves none; the first folder event binds 文件 and 知识 at once, null unbinds", async () => {
    serveFolder(null);
    bridge.answer("get_setting", () => {
      throw "database is locked";
    });
    render(<RightPanel />);
    fireEvent.click(tab("文件"));
    await waitFor(() => expect(bridge.callsOf("get_setting")).toEqual([{ key: "workspace_dir" }]));
    expect(screen.getByText("绑定工作区后显示文件。")).toBeTruthy();
    changeFolder("/w");
    await screen.findByText("README.md");
    fireEvent.click(screen.getByTitle("知识面板"));
    await waitFor(() => expect(bridge.callsOf("list_knowledge_cards")).toEqual([{ workspace: "/w" }]));
    expect(screen.getByRole("button", { name: "生成" }).getAttribute("title")).toBe(
      "建索引 → 知识卡片 → 生成 Wiki（极致性能模型）",
    );
    changeFolder(null);
    expect(screen.getByRole("button", { name: "生成" }).getAttribute("title")).toBe("请先绑定工作区");
  });

  it("a folder chosen before the stored one arrives is kept", async () => {
    serveFolder(null);
    const stored = deferred<string>();
    bridge.answer("get_setting", () => stored.promise);
    render(<RightPanel />);
    fireEvent.click(tab("文件"));
    changeFolder("/other");
    await act(async () => stored.resolve("/w"));
    await screen.findByText("notes.txt");
    expect(bridge.callsOf("list_directory")).toEqual([{ path: "/other" }]);
  });
});

describe("files", () => {
  it("lists the bound root, opens folders once and previews files; a folder change lists the new root", async () => {
    serveFolder("/w");
    render(<RightPanel />);
    fireEvent.click(tab("文件"));
    await screen.findByText("README.md");
    expect(screen.getByText("文件 1 / 1")).toBeTruthy();
    expect(screen.getByText("2.0 KB")).toBeTruthy();
    expect(screen.getByTitle("/w").textContent).toContain("/w");

    const src = screen.getByTitle("/w/src");
    fireEvent.click(src);
    await screen.findByText("main.cpp");
    fireEvent.click(src);
    expect(screen.queryByText("main.cpp")).toBeNull();
    fireEvent.click(src);
    expect(screen.getByText("main.cpp")).toBeTruthy();
    expect(bridge.callsOf("list_directory")).toEqual([{ path: "/w" }, { path: "/w/src" }]);

    // The filter hides files that do not match at every depth; folders stay.
    fireEvent.change(screen.getByPlaceholderText("搜索名称"), { target: { value: "MAIN" } });
    expect(screen.getByText("文件 0 / 1")).toBeTruthy();
    expect(screen.queryByText("README.md")).toBeNull();
    expect(screen.queryByText("util.h")).toBeNull();
    fireEvent.click(treeRow("/w/src/main.cpp"));
    await screen.findByText("content of /w/src/main.cpp");
    expect(treeRow("/w/src/main.cpp").getAttribute("data-selected")).toBe("true");
    fireEvent.click(screen.getByTitle("清空搜索"));
    expect(screen.getByText("README.md")).toBeTruthy();

    changeFolder("/other");
    await screen.findByText("notes.txt");
    expect(screen.queryByText("README.md")).toBeNull();
    // The preview stays until another file is opened.
    expect(screen.getByText("content of /w/src/main.cpp")).toBeTruthy();

    changeFolder(null);
    expect(screen.getByText("绑定工作区后显示文件。")).toBeTruthy();
    expect(screen.getByTitle("未绑定工作区").textContent).toContain("未选择工作区");
  });

  it("a late answer for an earlier file is dropped; an unreadable or empty file shows the notice", async () => {
    serveFolder("/w");
    const first = deferred<string>();
    bridge.answer("read_file_content", (args) => {
      if (args.path === "/w/README.md") return first.promise;
      if (args.path === "/w/src/main.cpp") return "";
      throw "读取失败";
    });
    render(<RightPanel />);
    fireEvent.click(tab("文件"));
    fireEvent.click(await screen.findByTitle("/w/src"));
    fireEvent.click(await screen.findByTitle("/w/README.md"));
    fireEvent.click(await screen.findByTitle("/w/src/util.h"));
    await screen.findByText("（无法读取文件内容）");
    await act(async () => first.resolve("late text"));
    expect(screen.queryByText("late text")).toBeNull();
    expect(document.querySelector(".q-tp-toolbar-path")!.textContent).toBe("/w/src/util.h");
    fireEvent.click(treeRow("/w/src/main.cpp"));
    await waitFor(() => expect(bridge.callsOf("read_file_content")).toHaveLength(3));
    expect(screen.getByText("（无法读取文件内容）")).toBeTruthy();
  });

  it("a folder that cannot be listed shows empty; without a folder nothing is listed", async () => {
    serveFolder("/gone");
    render(<RightPanel />);
    fireEvent.click(tab("文件"));
    await waitFor(() => expect(bridge.callsOf("list_directory")).toEqual([{ path: "/gone" }]));
    expect(screen.getByText("文件 0 / 0")).toBeTruthy();
    expect(screen.getByText("没有已打开的文件")).toBeTruthy();
  });
});

describe("knowledge", () => {
  const kCards = [
    {
      id: "server",
      title: "HTTP 服务",
      module: "server",
      category: "服务",
      summary: "监听端口",
      source: "src/server.js",
    },
  ];

  function openKnowledge() {
    fireEvent.click(screen.getByTitle("知识面板"));
  }

  // Waits until the folder is bound: the buttons are enabled.
  async function bound() {
    await waitFor(() =>
      expect(screen.getByRole("button", { name: "生成" }).hasAttribute("disabled")).toBe(false),
    );
  }

  it("unbound: both buttons disabled, the not-generated toolbar and the way to the wiki", () => {
    serveFolder(null);
    render(<RightPanel />);
    openKnowledge();
    const generate = screen.getByRole("button", { name: "生成" });
    expect(generate.hasAttribute("disabled")).toBe(true);
    expect(generate.getAttribute("title")).toBe("请先绑定工作区");
    expect(screen.getByRole("button", { name: "更新" }).hasAttribute("disabled")).toBe(true);
    expect(screen.getByText("最近更新：尚未生成")).toBeTruthy();
    expect(screen.getByText("项目 Wiki")).toBeTruthy();
    fireEvent.click(tab("知识卡片"));
    fireEvent.click(screen.getByRole("button", { name: "前往 Wiki 生成" }));
    expect(tab("Wiki").getAttribute("aria-selected")).toBe("true");
    expect(bridge.callsOf("list_knowledge_cards")).toEqual([]);
  });

  it("a run: the start, its progress, the reload at its end with the summary kept", async () => {
    serveFolder("/w");
    let generated = false;
    bridge
      .answer("list_knowledge_cards", () => (generated ? kCards : []))
      .answer("read_knowledge_wiki", () => (generated ? "# 项目概览\n\n**不渲染**" : ""))
      .answer("generate_knowledge", () => null);
    render(<RightPanel />);
    openKnowledge();
    await bound();
    await waitFor(() => expect(bridge.callsOf("read_knowledge_wiki")).toEqual([{ workspace: "/w" }]));
    fireEvent.click(screen.getByRole("button", { name: "生成" }));
    expect(screen.getByRole("status").textContent).toBe("正在生成知识…");
    expect(screen.getByRole("button", { name: "生成中…" }).hasAttribute("disabled")).toBe(true);
    expect(bridge.callsOf("generate_knowledge")).toEqual([{ workspace: "/w" }]);

    const progress = (message: string, done = false) =>
      act(() => bridge.emit("knowledge:progress", { phase: "cards", percent: 40, message, done }));
    progress("正在生成知识卡片 1/2…");
    expect(screen.getByRole("status").textContent).toBe("正在生成知识卡片 1/2…");
    generated = true;
    progress("知识生成完成：1 张卡片，Wiki 已更新（本轮新增 1 张）", true);
    await screen.findByText("已生成");
    expect(document.querySelector(".q-tp-wiki")!.textContent).toBe("# 项目概览\n\n**不渲染**");
    expect(screen.getByRole("status").textContent).toBe(
      "知识生成完成：1 张卡片，Wiki 已更新（本轮新增 1 张）",
    );
    expect(screen.getByRole("button", { name: "生成" }).hasAttribute("disabled")).toBe(false);
    fireEvent.click(tab("知识卡片"));
    expect(screen.getByText("HTTP 服务")).toBeTruthy();
    expect(screen.getByText("server · 服务")).toBeTruthy();
    expect(screen.getByText("监听端口")).toBeTruthy();
  });

  it("a run that fails in the back end shows its text, enables the buttons and leaves the wiki ungenerated", async () => {
    serveFolder("/w");
    bridge.answer("generate_knowledge", () => null);
    render(<RightPanel />);
    openKnowledge();
    await bound();
    fireEvent.click(screen.getByRole("button", { name: "生成" }));
    const failure = "没有可用的知识卡片，无法生成 Wiki";
    act(() =>
      bridge.emit("knowledge:progress", { phase: "error", percent: 100, message: failure, done: true }),
    );
    expect(screen.getByRole("status").textContent).toBe(failure);
    await waitFor(() => expect(bridge.callsOf("list_knowledge_cards")).toHaveLength(2));
    expect(screen.getByText("最近更新：尚未生成")).toBeTruthy();
    expect(screen.getByRole("button", { name: "更新" }).hasAttribute("disabled")).toBe(false);
  });

  it.each(["知识生成已在进行中", "工作目录不存在"])("a refused start shows 生成失败：%s", async (error) => {
    serveFolder("/w");
    bridge.answer("generate_knowledge", () => {
      throw error;
    });
    render(<RightPanel />);
    openKnowledge();
    await bound();
    fireEvent.click(screen.getByRole("button", { name: "更新" }));
    await screen.findByText(`生成失败：${error}`);
    expect(screen.getByRole("button", { name: "生成" }).hasAttribute("disabled")).toBe(false);
  });

  it("the listener lives while the tab is shown; coming back starts idle; a folder change reloads", async () => {
    serveFolder("/w");
    bridge.answer("generate_knowledge", () => null);
    render(<RightPanel />);
    openKnowledge();
    await bound();
    await waitFor(() => expect(bridge.listenerCount("knowledge:progress")).toBe(1));
    fireEvent.click(screen.getByRole("button", { name: "生成" }));
    expect(screen.getByRole("status").textContent).toBe("正在生成知识…");
    fireEvent.click(tab("概要"));
    await waitFor(() => expect(bridge.listenerCount("knowledge:progress")).toBe(0));
    fireEvent.click(tab("知识"));
    expect(screen.getByRole("button", { name: "生成" }).hasAttribute("disabled")).toBe(false);
    expect(screen.queryByRole("status")).toBeNull();

    changeFolder("/other");
    await waitFor(() =>
      expect(bridge.callsOf("list_knowledge_cards").at(-1)).toEqual({ workspace: "/other" }),
    );
  });
});
