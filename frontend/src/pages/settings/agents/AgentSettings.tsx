// The settings tab "智能体": the agent list with its create form and delete confirmation, and
// one agent's detail (basic settings and awareness). It keeps the last list loaded, nothing more.
import { useCallback, useEffect, useState } from "react";
import { api } from "../../../api/commands";
import type { Agent } from "../../../api/contract.gen";
import { errorText } from "../../../api/errorText";
import { loadModels, modelCatalog } from "../../../chat/modelCatalog";
import { useNotice } from "../../../controls/useNotice";
import { ConfirmDialog } from "../../../controls/ConfirmDialog";
import { NoticePill } from "../../../controls/NoticePill";
import { AgentDetail, type DetailTab } from "./AgentDetail";
import { AgentList } from "./AgentList";
import "./agents.css";

export const kAgentNoticeMs = 2200;

export function AgentSettings() {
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

  return (
    <div className="q-agents">
      {selected ? (
        <AgentDetail
          agent={selected}
          tab={detailTab}
          onTab={setDetailTab}
          onBack={() => setSelectedId(null)}
          reloadAgents={reloadAgents}
          showNotice={showNotice}
        />
      ) : (
        <AgentList
          agents={agents}
          onOpen={open}
          onCreated={async (id) => {
            await reloadAgents();
            open(id);
          }}
          onDelete={setPendingDelete}
          showNotice={showNotice}
        />
      )}
      <ConfirmDialog
        open={pendingDelete !== null}
        title={`删除智能体「${pendingDelete?.name ?? ""}」？`}
        description="其会话将回退到小Q，工作目录中的镜像数据保留。"
        onConfirm={() => void confirmDelete()}
        onCancel={() => setPendingDelete(null)}
      />
      <NoticePill text={notice} />
    </div>
  );
}
