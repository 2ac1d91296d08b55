// The settings page in the page: its tabs and navigation, the display preferences, the voice
// switches, the update tab's shared state, the archived chats, the models, the account and the
// tabs of features that do not exist yet.
import { act, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { MemoryRouter, Route, Routes, useLocation } from "react-router";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { modelCatalog } from "../../../src/chat/modelCatalog";
import { kInitialUpdateState, updateState } from "../../../src/layout/updateState";
import { SettingsPage } from "../../../src/pages/settings/SettingsPage";
import { serverApi } from "../../../src/session/serverApi";
import { currentUser, loggedIn } from "../../../src/session/sessionStore";
import { preferencesStore } from "../../../src/theme/preferences";
import { chatRecord } from "../../chat/fixtures/chats";
import { installBridge, type FakeBridge } from "../../fakes/fakeBridge";

// The feedback dialog draws the page; here a blank picture stands in.
vi.mock("html2canvas", () => ({ default: async () => ({ toDataURL: () => "data:image/png;base64,AA==" }) }));

let bridge: FakeBridge;
let where = "";

function Where() {
  where = useLocation().pathname;
  return null;
}

function renderPage(state?: unknown) {
  return render(
    <MemoryRouter initialEntries={[{ pathname: "/settings", state }]}>
      <Routes>
        <Route path="/settings" element={<SettingsPage />} />
        <Route path="/app" element={<div data-page="chat" />} />
      </Routes>
      <Where />
    </MemoryRouter>,
  );
}

const nav = (label: string) =>
  within(screen.getByRole("navigation", { name: "设置" })).getByRole("button", { name: label });
const column = () => document.querySelector(".q-settings-column") as HTMLElement;

beforeEach(() => {
  bridge = installBridge();
  bridge
    .answer("list_chats", () => [])
    .answer("plugin:app|version", () => "0.1.9")
    .answer("set_setting", () => null)
    .answer("list_agents", () => [])
    .answer("get_device_info", () => ({ os: "linux" }));
  vi.spyOn(serverApi, "listModels").mockResolvedValue([]);
  modelCatalog.set({ models: [], loaded: false, loading: false, failed: false });
  updateState.set(kInitialUpdateState);
  loggedIn.set(true);
});

describe("the page and its navigation", () => {
  it("opens on 偏好设置 with every tab in its group and the version at the foot", async () => {
    renderPage();
    const groups = [...document.querySelectorAll(".q-settings-nav-group")].map((g) => [
      g.querySelector(".q-settings-nav-title")!.textContent,
      [...g.querySelectorAll(".q-settings-nav-item")].map((b) => b.textContent),
    ]);
    expect(groups).toEqual([
      ["通用", ["偏好设置", "个人资料", "智能体", "系统设置", "语音输入", "快捷键", "更新应用", "已归档"]],
      ["扩展与集成", ["连接"]],
      ["高级设置", ["模型", "安全工作环境", "实验特性"]],
    ]);
    expect(nav("偏好设置").getAttribute("aria-current")).toBe("page");
    expect(within(column()).getByRole("heading", { level: 1 }).textContent).toBe("偏好设置");
    await waitFor(() =>
      expect(document.querySelector(".q-settings-nav-foot")!.textContent).toBe("Quenlow v0.1.9"),
    );
  });

  it("opens the tab the router state names; an unknown key shows an empty column", () => {
    const { unmount } = renderPage({ tab: "agents" });
    expect(nav("智能体").getAttribute("aria-current")).toBe("page");
    expect(screen.getByRole("button", { name: "新建智能体" })).toBeTruthy();
    unmount();
    renderPage({ tab: "nowhere" });
    expect(column().childElementCount).toBe(0);
  });

  it.each([
    ["个人资料", "个人资料"],
    ["系统设置", "系统设置"],
    ["语音输入", "语音输入"],
    ["更新应用", "更新应用"],
    ["已归档", "已归档"],
    ["连接", "连接"],
    ["模型", "模型"],
    ["安全工作环境", "安全"],
    ["实验特性", "实验特性"],
  ])("a click on %s shows its heading %s", (tab, heading) => {
    renderPage();
    fireEvent.click(nav(tab));
    expect(nav(tab).getAttribute("aria-current")).toBe("page");
    expect(within(column()).getByRole("heading", { level: 1 }).textContent).toBe(heading);
  });

  it("返回 goes to /app; the window buttons reach the window plugin", async () => {
    bridge.answer("plugin:window|minimize", () => null);
    renderPage();
    fireEvent.click(screen.getByRole("button", { name: "最小化" }));
    expect(bridge.callsOf("plugin:window|minimize")).toEqual([{ label: "main" }]);
    fireEvent.click(screen.getByRole("button", { name: "返回" }));
    await waitFor(() => expect(where).toBe("/app"));
  });
});

describe("偏好设置", () => {
  const select = (label: string) => screen.getByRole("button", { name: label });

  it("the brightness select sets the theme and stores it in the back end", async () => {
    preferencesStore.setTheme("style-purple");
    renderPage();
    expect(select("亮度").textContent).toBe("跟随系统");
    fireEvent.click(select("亮度"));
    fireEvent.click(screen.getByRole("option", { name: "暗色" }));
    expect(document.documentElement.getAttribute("data-theme")).toBe("dark");
    expect(select("亮度").textContent).toBe("暗色");
    expect(bridge.callsOf("set_setting")).toContainEqual({ key: "theme", value: "dark" });
  });

  it("font style, size and chat width change the document's attributes", () => {
    renderPage();
    fireEvent.click(select("字号"));
    fireEvent.click(screen.getByRole("option", { name: "大" }));
    fireEvent.click(select("聊天宽度"));
    fireEvent.click(screen.getByRole("option", { name: "宽屏" }));
    fireEvent.click(select("字体样式"));
    fireEvent.click(screen.getByRole("option", { name: "衬线" }));
    const root = document.documentElement;
    expect([root.dataset.fontSize, root.dataset.chatWidth, root.dataset.fontStyle]).toEqual([
      "large",
      "wide",
      "serif",
    ]);
    expect(JSON.parse(localStorage.getItem("quenlow-preferences")!)).toMatchObject({
      fontSize: "large",
      chatWidth: "wide",
      fontStyle: "serif",
    });
  });

  it("choosing English stores the language; no text changes", () => {
    renderPage();
    fireEvent.click(select("语言"));
    fireEvent.click(screen.getByRole("option", { name: "English" }));
    expect(bridge.callsOf("set_setting")).toContainEqual({ key: "language", value: "en" });
    expect(select("语言").textContent).toBe("English");
    expect(nav("偏好设置")).toBeTruthy();
    preferencesStore.setLanguage("zh-CN");
  });

  it("options nothing carries out yet are disabled and say so", () => {
    renderPage();
    // Each shows the value it always reads.
    for (const [label, value] of [
      ["主题色", "默认"],
      ["产出预览", "窗口"],
      ["关闭窗口", "询问"],
      ["隐私设置", "同意"],
    ]) {
      expect((select(label!) as HTMLButtonElement).disabled).toBe(true);
      expect(select(label!).textContent).toBe(value);
    }
    for (const label of ["提示补全", "工具调用默认展开", "IM 频道工具调用可见", "重复工具自动批准"]) {
      const toggle = screen.getByRole("switch", { name: label });
      expect(toggle.getAttribute("aria-disabled")).toBe("true");
      expect(toggle.getAttribute("aria-checked")).toBe("false");
    }
    expect(screen.getAllByText("暂未开放")).toHaveLength(8);
    fireEvent.click(screen.getByRole("button", { name: "隐私政策" }));
    expect(screen.getByRole("status").textContent).toBe("隐私政策内容待添加");
  });
});

describe("语音输入", () => {
  it("writes both switches at mount and at every change; the composer reads them", () => {
    localStorage.setItem("quenlow_voice_enabled", "0");
    renderPage({ tab: "voice" });
    expect(localStorage.getItem("quenlow_voice_enabled")).toBe("0");
    expect(localStorage.getItem("quenlow_voice_autosend")).toBe("0");
    fireEvent.click(screen.getByRole("switch", { name: "语音输入" }));
    fireEvent.click(screen.getByRole("switch", { name: "自动发送" }));
    expect(localStorage.getItem("quenlow_voice_enabled")).toBe("1");
    expect(localStorage.getItem("quenlow_voice_autosend")).toBe("1");
  });
});

describe("更新应用", () => {
  it("shows the version and the window's shared update state, and checks through the updater", async () => {
    updateState.set({
      ...kInitialUpdateState,
      updateStatus: "error",
      updateError: "Command check not found",
    });
    renderPage({ tab: "update" });
    await waitFor(() => expect(column().querySelector(".is-mono")!.textContent).toBe("v0.1.9"));
    expect(screen.getByRole("status").textContent).toBe("检查更新失败：Command check not found");
    bridge.answer("plugin:updater|check", () => null);
    fireEvent.click(screen.getByRole("button", { name: "重试" }));
    await waitFor(() => expect(screen.getByRole("status").textContent).toBe("当前已是最新版本"));
    expect(updateState.get().updateStatus).toBe("latest");
    expect(bridge.callsOf("plugin:updater|check")).toHaveLength(1);
  });
});

describe("已归档", () => {
  beforeEach(() => {
    bridge
      .answer("list_chats", () => [
        chatRecord("open", { title: "进行中" }),
        chatRecord("old", { title: "旧对话", archived: true, updated_at: "2026-03-01 08:00:00" }),
        chatRecord("new", { title: "新对话", archived: true, updated_at: "2026-03-05 08:00:00" }),
      ])
      .answer("set_chat_archived", () => null)
      .answer("delete_chat", () => null);
  });

  const rows = () => [...document.querySelectorAll(".q-archived-title")].map((r) => r.textContent);

  it("lists the archived chats latest first; 恢复 unarchives one", async () => {
    renderPage({ tab: "archived" });
    await waitFor(() => expect(rows()).toEqual(["新对话", "旧对话"]));
    fireEvent.click(
      within(document.querySelector('[data-chat-id="old"]')!).getByRole("button", { name: "恢复" }),
    );
    expect(bridge.callsOf("set_chat_archived")).toEqual([{ id: "old", archived: false }]);
    await waitFor(() => expect(bridge.callsOf("list_chats").length).toBeGreaterThan(1));
  });

  it("永久删除 asks first; 取消 deletes nothing, 确定 deletes the chat", async () => {
    renderPage({ tab: "archived" });
    await waitFor(() => expect(rows()).toHaveLength(2));
    const remove = () =>
      fireEvent.click(
        within(document.querySelector('[data-chat-id="new"]')!).getByRole("button", { name: "永久删除" }),
      );
    remove();
    expect(screen.getByRole("alertdialog", { name: "永久删除「新对话」？" })).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "取消" }));
    expect(bridge.callsOf("delete_chat")).toEqual([]);
    remove();
    fireEvent.click(screen.getByRole("button", { name: "确定" }));
    expect(bridge.callsOf("delete_chat")).toEqual([{ id: "new" }]);
    expect(rows()).toEqual(["旧对话"]);
  });

  it("清空回收站 asks, then deletes every archived chat; the empty list says so", async () => {
    renderPage({ tab: "archived" });
    await waitFor(() => expect(rows()).toHaveLength(2));
    fireEvent.click(screen.getByRole("button", { name: "清空回收站" }));
    fireEvent.click(screen.getByRole("button", { name: "确定" }));
    await waitFor(() => expect(bridge.callsOf("delete_chat")).toHaveLength(2));
    expect(bridge.callsOf("delete_chat")).toEqual(expect.arrayContaining([{ id: "new" }, { id: "old" }]));
    expect(screen.getByText("回收站是空的")).toBeTruthy();
    expect(screen.queryByRole("button", { name: "清空回收站" })).toBeNull();
  });
});

describe("模型", () => {
  it("lists the server's models in their sort order with their badges", async () => {
    vi.spyOn(serverApi, "listModels").mockResolvedValue([
      { key: "b", displayName: "乙", sortOrder: 2, enabled: false },
      { key: "a", displayName: "甲", sortOrder: 1, enabled: true, reasoning: true, badge: "新" },
    ]);
    renderPage({ tab: "models" });
    await waitFor(() => expect(document.querySelectorAll(".q-model-row")).toHaveLength(2));
    const texts = [...document.querySelectorAll(".q-model-row")].map((r) => r.textContent);
    expect(texts).toEqual(["甲新推理", "乙已停用"]);
  });

  it("a failed list shows the failure card", async () => {
    vi.spyOn(serverApi, "listModels").mockRejectedValue(new Error("网络错误"));
    vi.spyOn(console, "error").mockImplementation(() => {});
    renderPage({ tab: "models" });
    expect(await screen.findByText("模型列表加载失败，请稍后重试")).toBeTruthy();
  });
});

describe("个人资料", () => {
  beforeEach(() => {
    currentUser.set({
      id: "u-7",
      username: "tester",
      email: "t@example.test",
      role: "user",
      status: "active",
      createdAt: "",
      lastLoginAt: null,
    });
  });

  it("copies the account id and opens the account page", async () => {
    const writeText = vi.fn().mockResolvedValue(undefined);
    Object.defineProperty(navigator, "clipboard", { value: { writeText }, configurable: true });
    bridge.answer("plugin:shell|open", () => null);
    localStorage.setItem("quenlow_server_url", "http://127.0.0.1:9");
    renderPage({ tab: "profile" });
    expect(screen.getByText("tester")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "复制" }));
    await waitFor(() => expect(screen.getByRole("status").textContent).toBe("已复制账户 ID"));
    expect(writeText).toHaveBeenCalledWith("u-7");
    fireEvent.click(screen.getByRole("button", { name: "前往官网" }));
    expect(bridge.callsOf("plugin:shell|open")).toEqual([{ path: "http://127.0.0.1:9/account.html" }]);
  });

  it("a refused clipboard says 复制失败", async () => {
    Object.defineProperty(navigator, "clipboard", {
      value: { writeText: () => Promise.reject(new Error("denied")) },
      configurable: true,
    });
    renderPage({ tab: "profile" });
    fireEvent.click(screen.getByRole("button", { name: "复制" }));
    await waitFor(() => expect(screen.getByRole("status").textContent).toBe("复制失败"));
  });

  it("登出 asks first and then signs out", async () => {
    vi.spyOn(serverApi, "logout").mockResolvedValue(null);
    bridge.answer("clear_server_auth", () => null);
    renderPage({ tab: "profile" });
    fireEvent.click(screen.getByRole("button", { name: "登出" }));
    const dialog = screen.getByRole("alertdialog", { name: "确定要退出登录吗？" });
    expect(dialog.style.width).toBe("380px");
    fireEvent.click(within(dialog).getByRole("button", { name: "退出登录" }));
    await waitFor(() => expect(loggedIn.get()).toBe(false));
  });
});

describe("the tabs of features not built", () => {
  it("the sandbox switch shows as unavailable and stays off", () => {
    renderPage({ tab: "security" });
    const toggle = screen.getByRole("switch", { name: "启用沙箱" });
    expect(screen.getByText("当前系统不可用")).toBeTruthy();
    fireEvent.click(toggle);
    expect(toggle.getAttribute("aria-checked")).toBe("false");
    expect(screen.queryByText("运行状态")).toBeNull();
  });

  it("the system tab names the running platform and the version", async () => {
    renderPage({ tab: "system" });
    expect(await screen.findByText("Linux · 本地运行")).toBeTruthy();
    await waitFor(() =>
      expect(screen.getByText("Quenlow v0.1.9", { selector: ".q-setting-desc" })).toBeTruthy(),
    );
    for (const label of ["清空缓存", "导出", "导入"]) {
      expect((screen.getByRole("button", { name: label }) as HTMLButtonElement).disabled).toBe(true);
    }
  });

  it("the shortcut search filters by label", () => {
    renderPage({ tab: "shortcuts" });
    fireEvent.change(screen.getByPlaceholderText("搜索动作…"), { target: { value: "新建" } });
    const rows = [...document.querySelectorAll(".q-shortcuts-row")].map((r) => r.textContent);
    expect(rows).toEqual(["新建任务Ctrl+N"]);
    fireEvent.click(document.querySelector(".q-shortcuts-row")!);
    expect(document.querySelector(".q-shortcuts-detail h2")!.textContent).toBe("新建任务");
  });

  it("问题反馈 opens the feedback dialog", async () => {
    renderPage();
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "问题反馈" })));
    expect(screen.getByRole("button", { name: "问题反馈" }).getAttribute("aria-pressed")).toBe("true");
    expect(await screen.findByAltText("页面截图预览")).toBeTruthy();
  });
});
