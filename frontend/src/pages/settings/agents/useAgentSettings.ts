// The settings tab "智能体": the agent list as last loaded, the agent open in the detail with its
// tab, creating an agent, and deleting one once confirmed; failures go to the tab's notice.
import { useCallback, useEffect, useState } from "react";
import { api } from "../../../api/commands";
import type { Agent } from "../../../api/contract.gen";
import { errorText } from "../../../api/errorText";
import { loadModels, modelCatalog } from "../../../chat/modelCatalog";
import { useNotice } from "../../../controls/useNotice";
import type { DetailTab } from "./AgentDetail";

export const kAgentNoticeMs = 2200;

export function useAgentSettings() {
  const [agents, setAgents] = useState<Agent[]>([]);
  const [selectedId, setSelectedId] = useState<string | null>(null);
  const [detailTab, setDetailTab] = useState<DetailTab>("basic");
  const [pendingDelete, setPendingDelete] = useState<Agent | null>(null);
  const [notice, showNotice] = useNotice(kAgentNoticeMs);

  const reloadAgents = useCallback(async () => {
    try {
      setAgents(await api.agents.list());
    } catch {
      showNotice("智能体列表加载失败");
    }
  }, [showNotice]);

  useEffect(() => {
    void reloadAgents();
    if (!modelCatalog.get().loaded) void loadModels();
  }, [reloadAgents]);

  const selected = agents.find((a) => a.id === selectedId) ?? null;

  const open = (id: string) => {
    setSelectedId(id);
    setDetailTab("basic");
  };

  // The new agent's id, or null when it was refused (and the notice says why).
  const createAgent = async (name: string): Promise<string | null> => {
    try {
      return (await api.agents.create({ name })).id;
    } catch (error) {
      showNotice(`创建失败：${errorText(error)}`);
      return null;
    }
  };

  const confirmDelete = async () => {
    const agent = pendingDelete;
    setPendingDelete(null);
    if (!agent || agent.is_builtin) return;
    try {
      await api.agents.delete({ id: agent.id });
      if (selectedId === agent.id) setSelectedId(null);
      await reloadAgents();
    } catch (error) {
      showNotice(`删除失败：${errorText(error)}`);
    }
  };

  return {
    agents,
    selected,
    detailTab,
    setDetailTab,
    setSelectedId,
    pendingDelete,
    setPendingDelete,
    notice,
    showNotice,
    reloadAgents,
    open,
    createAgent,
    confirmDelete,
  };
}
