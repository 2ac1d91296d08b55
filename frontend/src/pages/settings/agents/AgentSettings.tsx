// The settings tab "智能体": the agent list with its create form and delete confirmation, and
// one agent's detail (basic settings and awareness). It keeps the last list loaded, nothing more.
import { ConfirmDialog } from "../../../controls/ConfirmDialog";
import { NoticePill } from "../../../controls/NoticePill";
import { AgentDetail } from "./AgentDetail";
import { AgentList } from "./AgentList";
import { useAgentSettings } from "./useAgentSettings";
import "./agents.css";

export function AgentSettings() {
  const {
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
  } = useAgentSettings();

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
          create={createAgent}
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
