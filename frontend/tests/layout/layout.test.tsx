// The main layout: the title bar's controls, the new-chat step, the chat list it hands the
// sidebar, the title-change subscription and the mode store.
import { act, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { MemoryRouter, Route, Routes, useLocation } from "react-router";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { chatStore } from "../../src/chat/chatStore";
import { initialChatState } from "../../src/chat/state";
import { contextUsageText, feedbackData } from "../../src/layout/feedbackData";
import { useLayout } from "../../src/layout/LayoutContext";
import { MainLayout } from "../../src/layout/MainLayout";
import { kWorkspaceModeKey, loadModeState, modeStore } from "../../src/layout/modeStore";
import { kNewChatWithWorkspaceKey, kWorkspaceKey } from "../../src/chat/newChat";
import { togglePanel, unreadBadge } from "../../src/layout/TitleBar";
import { unreadCount } from "../../src/layout/unreadCount";
import { chatRecord } from "../chat/fixtures/chats";
import { installBridge, type FakeBridge } from "../fakes/fakeBridge";

// The feedback dialog opens in some of these tests; its screenshot never comes (jsdom draws nothing).
vi.mock("html2canvas", () => ({ default: () => new Promise(() => {}) }));

let bridge: FakeBridge;
let where = "";

function Page({ name }: { name: string }) {
  where = useLocation().pathname;
  const layout = useLayout();
  return (
    <div
      data-page={name}
      data-monitor={String(layout.monitorOpen)}
      data-feedback={String(layout.feedbackOpen)}
    />
  );
}

function renderLayout(path = "/app") {
  return render(
    <MemoryRouter initialEntries={[path]}>
      <Routes>
        <Route element={<MainLayout />}>
          <Route path="/app" element={<Page name="chat" />} />
          <Route path="/skills" element={<Page name="skills" />} />
          <Route path="/mcp" element={<Page name="mcp" />} />
          <Route path="/schedule" element={<Page name="schedule" />} />
          <Route path="/workflow" element={<Page name="workflow" />} />
          <Route path="/company" element={<Page name="company" />} />
          <Route path="/canvas" element={<Page name="canvas" />} />
          <Route path="/writing" element={<Page name="writing" />} />
        </Route>
      </Routes>
    </MemoryRouter>,
  );
}

beforeEach(() => {
  unreadCount.set(0);
  bridge = installBridge()
    .answer("list_chats", () => [
      chatRecord("a", { title: "可见" }),
      chatRecord("b", { title: "已归档", archived: true }),
    ])
    .answer("list_scheduled_tasks", () => [])
    .answer("create_chat", (args) =>
      chatRecord("new", { work_dir: (args.workDir as string | undefined) ?? null }),
    );
});

describe("the frame", () => {
  it("the sidebar lists the chats that are not archived", async () => {
    renderLayout();
    expect(await screen.findByText("可见")).toBeTruthy();
    expect(screen.queryByText("已归档")).toBeNull();
  });

  it("closing the sidebar shows the title bar's 新任务; reopening hides it", () => {
    renderLayout();
    expect(screen.queryByTitle("新任务")).toBeNull();
    fireEvent.click(screen.getByTitle("收起侧栏"));
    expect(screen.queryByRole("complementary", { name: "侧栏" })).toBeNull();
    expect(screen.getByTitle("新任务")).toBeTruthy();
    fireEvent.click(screen.getByTitle("展开侧栏"));
    expect(screen.queryByTitle("新任务")).toBeNull();
  });

  it("the monitor button flips the monitor state the pages read", () => {
    const { container } = renderLayout();
    const page = () => container.querySelector("[data-page]")!;
    expect(page().getAttribute("data-monitor")).toBe("true");
    fireEvent.click(screen.getByTitle("收起任务监控"));
    expect(page().getAttribute("data-monitor")).toBe("false");
    expect(screen.getByTitle("展开任务监控")).toBeTruthy();
  });

  it("the feedback pill toggles the feedback dialog; the message centre closes it", () => {
    const { container } = renderLayout();
    const feedback = () => container.querySelector("[data-page]")!.getAttribute("data-feedback");
    fireEvent.click(screen.getByTitle("问题反馈"));
    expect(feedback()).toBe("true");
    fireEvent.click(screen.getByTitle("消息中心"));
    expect(feedback()).toBe("false");
    expect(screen.getByRole("button", { name: "消息中心" }).getAttribute("aria-pressed")).toBe("true");
  });

  it("a title change reloads the chat list once, however often the pages changed", async () => {
    renderLayout();
    await waitFor(() => expect(bridge.callsOf("list_chats")).toHaveLength(1));
    await waitFor(() => expect(bridge.listenerCount("chat:title_updated")).toBe(1));
    act(() => bridge.emit("chat:title_updated", { chat_id: "a", title: "新标题" }));
    await waitFor(() => expect(bridge.callsOf("list_chats")).toHaveLength(2));
    expect(bridge.listenerCount("chat:title_updated")).toBe(1);
  });

  it("the working-folder card opens over the layout on its page event", () => {
    renderLayout();
    expect(screen.queryByRole("dialog", { name: "工作区" })).toBeNull();
    act(() => {
      window.dispatchEvent(
        new CustomEvent("quenlow:open-workspace-card", { detail: { left: 40, bottom: 90 } }),
      );
    });
    expect(screen.getByRole("dialog", { name: "工作区" })).toBeTruthy();
  });

  it("the subscription ends with the layout", async () => {
    const view = renderLayout();
    await waitFor(() => expect(bridge.listenerCount("chat:title_updated")).toBe(1));
    view.unmount();
    expect(bridge.listenerCount("chat:title_updated")).toBe(0);
  });
});

describe("choosing a chat in the sidebar", () => {
  // The chat's own loads stay pending: only the selection and the route matter here.
  beforeEach(() => {
    for (const command of ["get_chat_messages", "get_quest_state", "get_context_usage"] as const)
      bridge.answer(command, () => new Promise(() => {}));
  });

  it.each([
    ["/schedule", "/app"],
    ["/mcp", "/app"],
    ["/skills", "/app"],
    ["/app", "/app"],
    ["/workflow", "/app"],
    ["/company", "/app"],
    ["/canvas", "/app"],
    ["/writing", "/app"],
  ])("from %s opens the chat and shows %s", async (from, shown) => {
    renderLayout(from);
    const sidebar = screen.getByRole("complementary", { name: "侧栏" });
    fireEvent.click(await within(sidebar).findByText("可见"));
    expect(chatStore.get().currentChatId).toBe("a");
    expect(where).toBe(shown);
  });
});

describe("new chat", () => {
  it.each([
    ["the switch on and a folder stored", "true", "/work/proj", { workDir: "/work/proj" }],
    ["the switch on and no folder", "true", null, {}],
    ["the switch off", "false", "/work/proj", { workDir: "" }],
  ])("with %s, create_chat gets %j", async (_case, flag, folder, expected) => {
    localStorage.setItem(kNewChatWithWorkspaceKey, flag);
    if (folder) localStorage.setItem(kWorkspaceKey, folder);
    renderLayout();
    fireEvent.click(screen.getByTitle("新建任务"));
    await waitFor(() => expect(bridge.callsOf("create_chat")).toHaveLength(1));
    const { model: _model, ...args } = bridge.callsOf("create_chat")[0]!;
    expect(args).toEqual(expected);
  });

  it("新建任务 on /skills creates the chat and goes to /app", async () => {
    renderLayout("/skills");
    fireEvent.click(screen.getByTitle("新建任务"));
    await waitFor(() => expect(where).toBe("/app"));
    expect(chatStore.get().currentChatId).toBe("new");
  });

  it("a failed create keeps the open chat and still goes to /app", async () => {
    bridge.answer("create_chat", () => {
      throw "no";
    });
    const before = chatStore.get().currentChatId;
    renderLayout("/skills");
    fireEvent.click(screen.getByTitle("新建任务"));
    await waitFor(() => expect(where).toBe("/app"));
    expect(chatStore.get().currentChatId).toBe(before);
  });
});

describe("title bar", () => {
  it.each([
    [0, null],
    [7, "7"],
    [99, "99"],
    [100, "99+"],
    [120, "99+"],
  ])("%d unread shows %j", (count, badge) => {
    expect(unreadBadge(count)).toBe(badge);
  });

  const closed = { update: false, search: false, messages: false };
  it.each([
    ["update", { ...closed, search: true, messages: true }, { update: true, search: false, messages: false }],
    ["messages", { ...closed, update: true, search: true }, { update: false, search: false, messages: true }],
    ["search", { ...closed, update: true }, { update: true, search: true, messages: false }],
    ["search", { ...closed, search: true }, closed],
  ] as const)("a click on %s turns %j into %j", (which, from, to) => {
    expect(togglePanel(from, which)).toEqual(to);
  });

  it("the bell shows the server's unread count and asks again every minute", async () => {
    localStorage.setItem("auth_token", "t");
    let count = 120;
    const fetch = vi.fn(async (_url: string) => Response.json({ success: true, data: { count } }));
    vi.stubGlobal("fetch", fetch);
    vi.useFakeTimers({ toFake: ["setInterval", "clearInterval"] });
    const view = renderLayout();
    await waitFor(() => expect(screen.getByTitle("消息中心").textContent).toBe("99+"));
    count = 0;
    await act(async () => void vi.advanceTimersByTime(60_000));
    await waitFor(() => expect(screen.getByTitle("消息中心").textContent).toBe(""));
    expect(fetch.mock.calls.map(([url]) => String(url).replace(/^.*\/api/, "/api"))).toEqual([
      "/api/notifications/unread",
      "/api/notifications/unread",
    ]);
    view.unmount();
    vi.useRealTimers();
  });

  it("signed out, the unread count is not asked for", () => {
    const fetch = vi.fn();
    vi.stubGlobal("fetch", fetch);
    renderLayout();
    expect(fetch).not.toHaveBeenCalled();
  });

  it("the window buttons do nothing in a plain browser", () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    delete window.__QUENLOW__;
    renderLayout();
    for (const title of ["最小化", "最大化/还原", "关闭"]) fireEvent.click(screen.getByTitle(title));
    expect(where).toBe("/app");
  });
});

describe("mode store", () => {
  it.each([
    ["code", "code"],
    ["quest", "chat"],
    [null, "chat"],
  ])("a stored mode %j starts as %s", (stored, mode) => {
    if (stored) localStorage.setItem(kWorkspaceModeKey, stored);
    expect(loadModeState().workspaceMode).toBe(mode);
  });

  it("the mode setters store their value; the type setters only set it", () => {
    modeStore.setMode("video");
    modeStore.setVideoSubMode("movie");
    modeStore.setImageType("logo");
    expect(localStorage.getItem(kWorkspaceModeKey)).toBe("video");
    expect(localStorage.getItem("quenlow_video_submode")).toBe("movie");
    expect(modeStore.get()).toMatchObject({
      workspaceMode: "video",
      videoSubMode: "movie",
      imageType: "logo",
    });
    localStorage.clear();
    modeStore.reload();
    expect(modeStore.get()).toMatchObject({
      workspaceMode: "chat",
      imageType: "poster",
      posterType: "commercial",
    });
  });
});

describe("feedback data", () => {
  it("carries the open chat, the running turn and the diagnostics", () => {
    const state = {
      ...initialChatState(),
      chats: [chatRecord("a", { title: "标题" })],
      currentChatId: "a",
      currentModel: "m1",
      streaming: true,
      streamingText: "部分",
      toolCalls: [{ id: "t", name: "Bash", arguments: "{}", status: "done" as const, errorText: "boom" }],
      todos: [{ id: "1", content: "x", status: "pending", depends_on: [] }],
      contextUsage: {
        chat_id: "a",
        total_tokens: 1200,
        window_tokens: 256000,
        percent: 37.6,
        message_count: 1,
        image_count: 0,
        summary_exists: false,
      },
      messages: [{ id: "m", role: "user" as const, content: "hi", timestamp: "t" }],
    };
    expect(feedbackData(state, "code")).toEqual({
      chatId: "a",
      chatTitle: "标题",
      messages: [{ role: "user", content: "hi", timestamp: "t", reasoning: undefined, toolCalls: [] }],
      inProgress: {
        active: true,
        content: "部分",
        toolCalls: [{ name: "Bash", arguments: "{}", result: "boom", status: "done" }],
      },
      diagnostics: {
        chatId: "a",
        model: "m1",
        workspaceMode: "code",
        contextUsage: "1200 / 256000 tokens (38%)",
        todos: "1 项",
      },
    });
    expect(contextUsageText(null)).toBe("");
  });
});
