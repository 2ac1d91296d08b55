// What the agent picker does with a choice: a chat still empty gets the agent (and its model);
// an agent's model is saved, and taken at once when it is the open chat's agent, put back when
// the save is refused. A media model goes to the composer instead.
import type { Agent } from "../api/contract.gen";
import { api } from "../api/commands";
import { chatStore } from "../chat/chatStore";
import type { CatalogModel } from "../chat/modelCatalog";
import { agentStore } from "./agentStore";
import { categoryOf } from "./routing";

export const kAgentLocked = "当前会话已有消息，不能切换智能体，请新建会话";
export const kAgentSwitchFailed = "切换智能体失败";
export const kModelSaveFailed = "模型保存失败";

export interface AgentChoiceProps {
  models: readonly CatalogModel[];
  chatId: string | null;
  // Whether the open chat has messages or streams: it keeps its agent then.
  busy: boolean;
  // The open chat's agent.
  currentId: string | undefined;
  // Closes the picker's panel.
  close: () => void;
  showNotice: (text: string) => void;
  // A media model chosen in the flyout.
  onSelect: (key: string) => void;
}

export function useAgentChoice({
  models,
  chatId,
  busy,
  currentId,
  close,
  showNotice,
  onSelect,
}: AgentChoiceProps) {
  const chooseAgent = async (agent: Agent) => {
    if (busy) {
      showNotice(kAgentLocked);
      close();
      return;
    }
    close();
    if (chatId === null) return;
    try {
      await api.chat.setAgent({ id: chatId, agentId: agent.id });
      if (agent.default_model) await chatStore.setModel(agent.default_model);
      await chatStore.refreshChats();
    } catch (error) {
      console.error("Failed to set the chat's agent:", error);
      showNotice(kAgentSwitchFailed);
    }
  };

  const chooseModel = async (agent: Agent, key: string) => {
    const model = models.find((m) => m.key === key);
    if (model && categoryOf(model) !== "chat") {
      onSelect(key);
      return;
    }
    // The open chat's agent takes the model at once, so a send straight after the choice carries
    // it; a refused save puts the earlier model back.
    const earlier = agent.id === currentId ? chatStore.get().currentModel : null;
    if (earlier !== null) await chatStore.setModel(key);
    try {
      await api.agents.update({ id: agent.id, defaultModel: key });
    } catch (error) {
      console.error("Failed to save the agent's model:", error);
      if (earlier !== null) await chatStore.setModel(earlier);
      showNotice(kModelSaveFailed);
      return;
    }
    await agentStore.load();
  };

  return { chooseAgent, chooseModel };
}
