// The agent picker with its model flyout, the plain model picker and the model settings views
// in the page.
import { fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { MemoryRouter, Route, Routes, useLocation } from "react-router";
import { beforeEach, describe, expect, it, vi } from "vitest";
import type { Agent } from "../../src/api/contract.gen";
import { chatStore } from "../../src/chat/chatStore";
import { resolveModelPrefs, type CatalogModel } from "../../src/chat/modelCatalog";
import type { StoreCore } from "../../src/chat/storeCore";
import { modeStore } from "../../src/layout/modeStore";
import { AgentPicker, kAgentLocked, kModelSaveFailed } from "../../src/pickers/AgentPicker";
import { agentStore } from "../../src/pickers/agentStore";
import { ModelPicker } from "../../src/pickers/ModelPicker";
import { ModelSettingsDialog } from "../../src/pickers/ModelSettingsDialog";
import { chatRecord } from "../chat/fixtures/chats";
import { installBridge, type FakeBridge } from "../fakes/fakeBridge";

const core = () => (chatStore as unknown as { core: StoreCore }).core;

const models: CatalogModel[] = [
  {
    key: "fast",
    displayName: "Fast",
    provider: "deepseek",
    tier: "performance",
    sortOrder: 1,
    enabled: true,
    multimodal: true,
  },
  { key: "deep", displayName: "Deep", tier: "extreme", sortOrder: 2, enabled: true, reasoning: true },
  { key: "clip", displayName: "Clip", category: "video", sortOrder: 3, enabled: true },
];

const agent = (id: string, name: string, fields: Partial<Agent> = {}) =>
  ({ id, name, is_builtin: false, default_model: "", ...fields }) as Agent;
const kAgents = [agent("builtin-xiaoq", "小Q", { is_builtin: true }), agent("coder", "代码助手")];

let bridge: FakeBridge;

function Where() {
  const location = useLocation();
  return <p data-testid="where">{`${location.pathname} ${JSON.stringify(location.state)}`}</p>;
}

function renderAgentPicker(fields: { mode?: string; onSelect?: (key: string) => void } = {}) {
  const onSelect = fields.onSelect ?? vi.fn();
  render(
    <MemoryRouter initialEntries={["/app"]}>
      <Routes>
        <Route
          path="/app"
          element={
            <AgentPicker
              models={models}
              mode={fields.mode ?? "chat"}
              selected={{ chat: "fast" }}
              onSelect={onSelect}
            />
          }
        />
        <Route path="/settings" element={<Where />} />
      </Routes>
    </MemoryRouter>,
  );
  return { onSelect };
}

const agentButton = () => screen.getByRole("button", { name: /小Q|代码助手|选择智能体/ });
const panel = () => screen.getByRole("dialog", { name: "智能体" });

beforeEach(() => {
  core().reset();
  agentStore.agents.set([]);
  modeStore.setMode("chat");
  bridge = installBridge()
    .answer("list_agents", () => kAgents)
    .answer("update_agent", () => null)
    .answer("set_chat_agent", () => null)
    .answer("list_chats", () => [chatRecord("c1", { agent_id: "coder" })])
    .answer("set_default_model", () => null)
    .answer("get_context_usage", () => null);
  vi.spyOn(console, "error").mockImplementation(() => {});
});

describe("the agent picker", () => {
  it("reads 选择智能体 until the agents are loaded, then names the built-in agent", async () => {
    let answer: (agents: Agent[]) => void = () => {};
    bridge.answer("list_agents", () => new Promise((resolve) => (answer = resolve)));
    renderAgentPicker();
    expect(agentButton().textContent).toBe("选择智能体");
    answer(kAgents);
    await waitFor(() => expect(agentButton().textContent).toBe("小Q"));
  });

  it("gives an empty chat another agent and takes the agent's model", async () => {
    bridge.answer("list_agents", () => [kAgents[0], agent("coder", "代码助手", { default_model: "deep" })]);
    core().patch({ chats: [chatRecord("c1")], currentChatId: "c1", currentModel: "fast" });
    renderAgentPicker();
    fireEvent.click(await screen.findByRole("button", { name: "小Q" }));
    fireEvent.click(within(panel()).getByRole("button", { name: "代码助手" }));
    await waitFor(() => expect(bridge.callsOf("set_chat_agent")).toEqual([{ id: "c1", agentId: "coder" }]));
    await waitFor(() => expect(chatStore.get().currentModel).toBe("deep"));
    await waitFor(() => expect(agentButton().textContent).toBe("代码助手"));
  });

  it("in a chat with messages only says why; the flyout still sets the agent's model", async () => {
    core().patch({
      chats: [chatRecord("c1")],
      currentChatId: "c1",
      currentModel: "fast",
      messages: [{ id: "m", role: "user", content: "hi", timestamp: "" }],
    });
    renderAgentPicker();
    fireEvent.click(await screen.findByRole("button", { name: "小Q" }));
    fireEvent.click(within(panel()).getByRole("button", { name: "代码助手" }));
    expect(screen.getByRole("status").textContent).toBe(kAgentLocked);
    expect(screen.queryByRole("dialog", { name: "智能体" })).toBeNull();
    expect(bridge.callsOf("set_chat_agent")).toEqual([]);

    fireEvent.click(agentButton());
    fireEvent.click(within(panel()).getByTitle("小Q 的响应体：Fast（点击选择）"));
    const flyout = screen.getByRole("dialog", { name: "小Q · 模型" });
    fireEvent.click(within(flyout).getByRole("option", { name: /性能模式/ }));
    fireEvent.click(
      within(screen.getByRole("dialog", { name: "性能模式" })).getByRole("option", { name: /Fast/ }),
    );
    await waitFor(() =>
      expect(bridge.callsOf("update_agent")).toEqual([{ id: "builtin-xiaoq", defaultModel: "fast" }]),
    );
  });

  it("auto becomes the agent's model; a tier without models reads 暂无 and cannot open", async () => {
    core().patch({ chats: [chatRecord("c1")], currentChatId: "c1", currentModel: "fast" });
    renderAgentPicker();
    fireEvent.click(await screen.findByRole("button", { name: "小Q" }));
    fireEvent.click(within(panel()).getByTitle(/^小Q 的响应体/));
    const flyout = screen.getByRole("dialog", { name: "小Q · 模型" });
    const economy = within(flyout).getByRole("option", { name: /经济性能/ });
    expect(economy.textContent).toContain("暂无");
    expect(economy).toHaveProperty("disabled", true);
    expect(within(flyout).getByRole("option", { name: /极致性能/ }).textContent).toContain("1 个模型");
    fireEvent.click(within(flyout).getByRole("option", { name: /自动驾驶/ }));
    await waitFor(() =>
      expect(bridge.callsOf("update_agent")).toEqual([{ id: "builtin-xiaoq", defaultModel: "auto" }]),
    );
    // The open chat's agent: the current model follows.
    await waitFor(() => expect(chatStore.get().currentModel).toBe("auto"));
  });

  it("a tier panel offers the whole tier, which becomes the agent's model", async () => {
    core().patch({ chats: [chatRecord("c1")], currentChatId: "c1", currentModel: "fast" });
    renderAgentPicker();
    fireEvent.click(await screen.findByRole("button", { name: "小Q" }));
    fireEvent.click(within(panel()).getByTitle(/^小Q 的响应体/));
    fireEvent.click(
      within(screen.getByRole("dialog", { name: "小Q · 模型" })).getByRole("option", { name: /性能模式/ }),
    );
    fireEvent.click(
      within(screen.getByRole("dialog", { name: "性能模式" })).getByRole("option", { name: /整个档位/ }),
    );
    await waitFor(() =>
      expect(bridge.callsOf("update_agent")).toEqual([
        { id: "builtin-xiaoq", defaultModel: "tier:performance" },
      ]),
    );
    await waitFor(() => expect(chatStore.get().currentModel).toBe("tier:performance"));
  });

  it("a model for another agent changes that agent only", async () => {
    core().patch({ chats: [chatRecord("c1")], currentChatId: "c1", currentModel: "fast" });
    renderAgentPicker();
    fireEvent.click(await screen.findByRole("button", { name: "小Q" }));
    fireEvent.click(within(panel()).getByTitle(/^代码助手 的响应体/));
    const flyout = screen.getByRole("dialog", { name: "代码助手 · 模型" });
    fireEvent.click(within(flyout).getByRole("option", { name: /极致性能/ }));
    fireEvent.click(
      within(screen.getByRole("dialog", { name: "极致性能" })).getByRole("option", { name: /Deep/ }),
    );
    await waitFor(() =>
      expect(bridge.callsOf("update_agent")).toEqual([{ id: "coder", defaultModel: "deep" }]),
    );
    await waitFor(() => expect(bridge.callsOf("list_agents").length).toBe(2));
    expect(chatStore.get().currentModel).toBe("fast");
  });

  it("the open chat takes the chosen model before its save is answered", async () => {
    let answer: (value: null) => void = () => {};
    bridge.answer("update_agent", () => new Promise((resolve) => (answer = resolve)));
    core().patch({ chats: [chatRecord("c1")], currentChatId: "c1", currentModel: "fast" });
    renderAgentPicker();
    fireEvent.click(await screen.findByRole("button", { name: "小Q" }));
    fireEvent.click(within(panel()).getByTitle(/^小Q 的响应体/));
    fireEvent.click(
      within(screen.getByRole("dialog", { name: "小Q · 模型" })).getByRole("option", { name: /自动驾驶/ }),
    );
    await waitFor(() => expect(bridge.callsOf("update_agent")).toHaveLength(1));
    expect(chatStore.get().currentModel).toBe("auto");
    answer(null);
    await waitFor(() => expect(bridge.callsOf("list_agents").length).toBe(2));
    expect(chatStore.get().currentModel).toBe("auto");
  });

  it("a refused save says 模型保存失败 and keeps the current model", async () => {
    bridge.answer("update_agent", () => {
      throw "disk full";
    });
    core().patch({ chats: [chatRecord("c1")], currentChatId: "c1", currentModel: "fast" });
    renderAgentPicker();
    fireEvent.click(await screen.findByRole("button", { name: "小Q" }));
    fireEvent.click(within(panel()).getByTitle(/^小Q 的响应体/));
    fireEvent.click(
      within(screen.getByRole("dialog", { name: "小Q · 模型" })).getByRole("option", { name: /自动驾驶/ }),
    );
    await waitFor(() => expect(screen.getByRole("status").textContent).toBe(kModelSaveFailed));
    expect(chatStore.get().currentModel).toBe("fast");
  });

  it("in video mode the flyout opens on the video tab and a video model goes to the composer", async () => {
    const { onSelect } = renderAgentPicker({ mode: "video" });
    fireEvent.click(await screen.findByRole("button", { name: "小Q" }));
    fireEvent.click(within(panel()).getByTitle(/^小Q 的响应体/));
    const flyout = screen.getByRole("dialog", { name: "小Q · 模型" });
    expect(within(flyout).getByRole("tab", { name: "视频生成" }).getAttribute("aria-selected")).toBe("true");
    fireEvent.click(within(flyout).getByRole("option", { name: /Clip/ }));
    expect(onSelect).toHaveBeenCalledExactlyOnceWith("clip");
    expect(bridge.callsOf("update_agent")).toEqual([]);
  });

  it("模型设置 closes the panel and leaves the settings dialog open", async () => {
    renderAgentPicker();
    fireEvent.click(await screen.findByRole("button", { name: "小Q" }));
    fireEvent.click(within(panel()).getByTitle(/^小Q 的响应体/));
    fireEvent.click(screen.getByRole("button", { name: "模型设置" }));
    expect(screen.queryByRole("dialog", { name: "智能体" })).toBeNull();
    expect(screen.getByRole("dialog", { name: "对话模型设置" })).toBeTruthy();
  });

  it("添加智能体 goes to the agents tab of the settings", async () => {
    renderAgentPicker();
    fireEvent.click(await screen.findByRole("button", { name: "小Q" }));
    fireEvent.click(within(panel()).getByRole("button", { name: "添加智能体" }));
    expect(screen.getByTestId("where").textContent).toBe('/settings {"tab":"agents"}');
  });
});

describe("the plain model picker", () => {
  function renderPlain(selected: string, onSelect = vi.fn()) {
    render(<ModelPicker mode="chat" models={models} selected={{ chat: selected }} onSelect={onSelect} />);
    return onSelect;
  }

  it.each([
    ["deep", "Deep"],
    ["tier:free", "免费模型"],
    ["", "选择模型"],
  ])("with %j selected the button reads %s", (key, label) => {
    renderPlain(key);
    expect(screen.getByRole("button", { name: label }).getAttribute("title")).toBe(
      key === "deep" ? "Deep" : key || "选择模型",
    );
  });

  it("choosing auto calls back and closes; Escape closes too", () => {
    const onSelect = renderPlain("fast");
    fireEvent.click(screen.getByRole("button", { name: "Fast" }));
    const popover = screen.getByRole("dialog", { name: "选择模型" });
    expect(within(popover).getByRole("option", { name: /自动驾驶/ }).textContent).toContain("自动");
    fireEvent.click(within(popover).getByRole("option", { name: /自动驾驶/ }));
    expect(onSelect).toHaveBeenCalledWith("auto");
    expect(screen.queryByRole("dialog", { name: "选择模型" })).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: "Fast" }));
    fireEvent.keyDown(document.activeElement!, { key: "Escape" });
    expect(screen.queryByRole("dialog", { name: "选择模型" })).toBeNull();
  });

  it("hovering a model row shows its quick card, whose context choice is stored", () => {
    renderPlain("fast");
    fireEvent.click(screen.getByRole("button", { name: "Fast" }));
    fireEvent.click(screen.getByRole("option", { name: /性能模式/ }));
    fireEvent.mouseEnter(
      within(screen.getByRole("dialog", { name: "性能模式" })).getByRole("option", { name: /Fast/ }),
    );
    const card = screen.getByRole("dialog", { name: "Fast 快捷设置" });
    fireEvent.click(within(card).getByRole("radio", { name: "400K" }));
    expect(within(card).getByText("当前 400K")).toBeTruthy();
    expect(resolveModelPrefs(models[0]!).contextTokens).toBe(400000);
  });
});

describe("the model settings dialog", () => {
  it("the image tab without image models says so; the video tab shows a header-only card", () => {
    render(<ModelSettingsDialog models={models} onClose={vi.fn()} />);
    fireEvent.click(screen.getByRole("radio", { name: "图片生成" }));
    expect(screen.getByText("当前类别暂无可用模型")).toBeTruthy();
    fireEvent.click(screen.getByRole("radio", { name: "视频生成" }));
    const card = screen.getByRole("region", { name: "Clip" });
    expect(card.textContent).toBe("Clip视频生成");
  });

  it("a text-only model's image switch stays off; thinking keeps its level; 重置 follows the mode", () => {
    localStorage.setItem(
      "quenlow_model_prefs",
      JSON.stringify({ deep: { multimodal: true, temperature: 1.2 } }),
    );
    modeStore.setMode("code");
    render(<ModelSettingsDialog models={models} onClose={vi.fn()} />);
    const card = screen.getByRole("region", { name: "Deep" });
    const image = within(card).getByRole("switch", { name: "多模态输入" });
    expect(image.getAttribute("aria-checked")).toBe("false");
    fireEvent.click(image);
    expect(image.getAttribute("aria-checked")).toBe("false");

    fireEvent.click(within(card).getByRole("radio", { name: "高" }));
    fireEvent.click(within(card).getByRole("switch", { name: "思考模式" }));
    expect(within(card).queryByRole("radio", { name: "高" })).toBeNull();
    fireEvent.click(within(card).getByRole("switch", { name: "思考模式" }));
    expect(within(card).getByRole("radio", { name: "高" }).getAttribute("aria-checked")).toBe("true");

    expect(within(card).getByText("1.2")).toBeTruthy();
    fireEvent.click(within(card).getByRole("button", { name: "重置" }));
    expect(within(card).getByText("0.6")).toBeTruthy();
    expect(within(card).getByText("模式默认")).toBeTruthy();
    expect(resolveModelPrefs(models[1]!).temperature).toBeUndefined();
    fireEvent.change(within(card).getByRole("slider", { name: "温度" }), { target: { value: "0.3" } });
    expect(resolveModelPrefs(models[1]!).temperature).toBe(0.3);
  });

  it("Escape, the close button and the backdrop close it", () => {
    const onClose = vi.fn();
    render(<ModelSettingsDialog models={models} onClose={onClose} />);
    fireEvent.keyDown(document.activeElement!, { key: "Escape" });
    fireEvent.click(screen.getByRole("button", { name: "关闭" }));
    fireEvent.click(screen.getByRole("dialog").parentElement!);
    expect(onClose).toHaveBeenCalledTimes(3);
  });
});
