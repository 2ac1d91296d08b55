// The chat's agent at the right of the composer's tool row: a panel of the agents, where the
// chat gets another agent while it is still empty, and where each agent's model is set through
// the model flyout.
import { PopoverDialog } from "../controls/PopoverDialog";
import { useEffect, useRef, useState } from "react";
import { useNavigate } from "react-router";
import type { Agent } from "../api/contract.gen";
import { chatStore } from "../chat/chatStore";
import type { CatalogModel } from "../chat/modelCatalog";
import { CheckIcon, ChevronDownIcon, SparkIcon, PlusIcon } from "../controls/icons";
import { useNotice } from "../controls/useNotice";
import { agentStore, resolveAgent, useAgents } from "./agentStore";
import { ModelPicker } from "./ModelPicker";
import { ModelSettingsDialog } from "./ModelSettingsDialog";
import type { SettingsCategory } from "./modelSettings";
import { agentPanelPlacement, boxOf, windowRoom, type Placed } from "./placement";
import { modelKeyLabel, type SelectedKeys } from "./routing";
import { useAgentChoice } from "./useAgentChoice";
import "./pickers.css";
import { Badge } from "../controls/Badge";

export { kAgentLocked, kAgentSwitchFailed, kModelSaveFailed } from "./useAgentChoice";

export interface AgentPickerProps {
  models: readonly CatalogModel[];
  mode: string;
  selected: SelectedKeys;
  // A media model chosen in the flyout.
  onSelect: (key: string) => void;
}

// The model an agent's row names. For the open chat's agent it is the chat's current model,
// the one its next request names; for another agent its own model, else the current one.
export function agentModelKey(agent: Agent, openAgentId: string | undefined, currentModel: string): string {
  if (agent.id === openAgentId) return currentModel;
  return agent.default_model || currentModel;
}

export function agentModelLabel(key: string, models: readonly CatalogModel[]): string {
  return key === "" ? "跟随全局默认" : modelKeyLabel(key, models);
}

export function AgentPicker({ models, mode, selected, onSelect }: AgentPickerProps) {
  const agents = useAgents();
  const chatId = chatStore.use((s) => s.currentChatId);
  const agentId = chatStore.use((s) => s.chats.find((c) => c.id === s.currentChatId)?.agent_id ?? "");
  const busy = chatStore.use((s) => s.messages.length > 0 || s.streaming);
  const currentModel = chatStore.use((s) => s.currentModel);
  const navigate = useNavigate();
  const [open, setOpen] = useState(false);
  const [place, setPlace] = useState<Placed | null>(null);
  const [flyoutFor, setFlyoutFor] = useState<string | null>(null);
  const [settings, setSettings] = useState<SettingsCategory | null>(null);
  const [notice, showNotice] = useNotice(2200);
  const button = useRef<HTMLButtonElement>(null);
  const modelButtons = useRef(new Map<string, HTMLButtonElement>());
  const flyoutAnchor = useRef<HTMLElement | null>(null);
  const panel = useRef<HTMLDivElement>(null);

  useEffect(() => {
    if (agentStore.agents.get().length === 0) void agentStore.load();
  }, []);

  const current = resolveAgent(agents, chatId === null ? "" : agentId);
  const name = current?.name ?? "选择智能体";

  const close = () => {
    setOpen(false);
    setFlyoutFor(null);
  };

  const toggle = () => {
    if (open) return close();
    const box = boxOf(button.current);
    if (box) setPlace(agentPanelPlacement(box, windowRoom()));
    setOpen(true);
  };

  const { chooseAgent, chooseModel } = useAgentChoice({
    models,
    chatId,
    busy,
    currentId: current?.id,
    close,
    showNotice,
    onSelect,
  });

  const toggleFlyout = (agent: Agent) => {
    if (flyoutFor === agent.id) return setFlyoutFor(null);
    flyoutAnchor.current = modelButtons.current.get(agent.id) ?? null;
    setFlyoutFor(agent.id);
  };

  const flyoutAgent = agents.find((a) => a.id === flyoutFor);

  return (
    <div className="q-agent-picker">
      {notice && (
        <div className="q-composer-notice q-agent-notice" role="status">
          {notice}
        </div>
      )}
      <button
        ref={button}
        type="button"
        className="q-outline-button q-composer-pill q-agent-button"
        title={name}
        aria-haspopup="dialog"
        aria-expanded={open}
        onClick={toggle}
      >
        <SparkIcon size={13} />
        <span className="q-ellipsis q-model-pill-text">{name}</span>
        <ChevronDownIcon size={12} className="q-agent-chevron" />
      </button>
      {open && (
        <>
          <PopoverDialog
            label="智能体"
            className="q-agent-panel"
            onClose={close}
            style={place ?? {}}
            panelRef={panel}
          >
            <h3 className="q-agent-heading">智能体</h3>
            <div className="q-agent-list">
              {agents.length === 0 && <p className="q-picker-empty">暂无智能体</p>}
              {agents.map((agent) => {
                const label = agentModelLabel(agentModelKey(agent, current?.id, currentModel), models);
                const chosen = agent.id === current?.id;
                return (
                  <div key={agent.id} className="q-agent-row" data-selected={chosen ? "true" : undefined}>
                    <button
                      type="button"
                      className="q-row-button q-agent-row-main"
                      aria-pressed={chosen}
                      onClick={() => void chooseAgent(agent)}
                    >
                      <span className="q-ellipsis q-agent-row-name">{agent.name}</span>
                      {agent.is_builtin && <Badge shape="mark">官方</Badge>}
                      {chosen && <CheckIcon size={13} />}
                    </button>
                    <button
                      ref={(element) => {
                        if (element) modelButtons.current.set(agent.id, element);
                        else modelButtons.current.delete(agent.id);
                      }}
                      type="button"
                      className="q-agent-row-model"
                      title={`${agent.name} 的响应体：${label}（点击选择）`}
                      aria-expanded={flyoutFor === agent.id}
                      onClick={() => toggleFlyout(agent)}
                    >
                      <span className="q-ellipsis q-model-pill-text">{label}</span>
                      <ChevronDownIcon size={11} />
                    </button>
                  </div>
                );
              })}
            </div>
            <button
              type="button"
              className="q-text-button q-picker-foot-button q-agent-add"
              onClick={() => {
                close();
                navigate("/settings", { state: { tab: "agents" } });
              }}
            >
              <PlusIcon size={13} />
              添加智能体
            </button>
          </PopoverDialog>
          {flyoutAgent && models.length > 0 && (
            <ModelPicker
              flyout
              mode={mode}
              models={models}
              selected={{ ...selected, chat: agentModelKey(flyoutAgent, current?.id, currentModel) }}
              anchorRef={flyoutAnchor}
              besideRef={panel}
              flyoutTitle={`${flyoutAgent.name} · 模型`}
              onSelect={(key) => void chooseModel(flyoutAgent, key)}
              onDismiss={close}
              onSettings={setSettings}
            />
          )}
        </>
      )}
      {settings && (
        <ModelSettingsDialog models={models} initialCategory={settings} onClose={() => setSettings(null)} />
      )}
    </div>
  );
}
