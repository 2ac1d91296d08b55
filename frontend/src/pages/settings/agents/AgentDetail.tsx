// One agent's detail: the bar back to the list, the tabs "基本信息" and "意识", and the basic
// form (name, description, default model).
import { TabRow, type Tab } from "../../../controls/TabRow";
import type { Agent } from "../../../api/contract.gen";
import { SelectMenu } from "../../../controls/SelectMenu";
import { ArrowLeftIcon } from "../../../controls/icons";
import { AwarenessTab } from "./awareness/AwarenessTab";
import { Badge } from "../../../controls/Badge";
import { useBasicForm } from "./useBasicForm";

export type DetailTab = "basic" | "awareness";

export interface AgentDetailProps {
  agent: Agent;
  tab: DetailTab;
  onTab: (tab: DetailTab) => void;
  onBack: () => void;
  reloadAgents: () => Promise<void>;
  showNotice: (text: string) => void;
}

const kTabs: readonly Tab<DetailTab>[] = [
  { key: "basic", label: "基本信息" },
  { key: "awareness", label: "意识" },
];

export function AgentDetail({ agent, tab, onTab, onBack, reloadAgents, showNotice }: AgentDetailProps) {
  return (
    <>
      <div className="q-agent-bar">
        <button type="button" className="q-text-button q-agents-back" onClick={onBack}>
          <ArrowLeftIcon size={14} />
          返回智能体列表
        </button>
        <span className="q-ellipsis q-agent-bar-name">{agent.name}</span>
        {agent.is_builtin && <Badge tone="primary">官方 · 不可删除</Badge>}
      </div>
      <TabRow tabs={kTabs} value={tab} onChange={onTab} className="q-agent-tabs" tabClassName="q-agent-tab" />
      {tab === "basic" ? (
        <BasicForm agent={agent} reloadAgents={reloadAgents} showNotice={showNotice} />
      ) : (
        <AwarenessTab agent={agent} reloadAgents={reloadAgents} showNotice={showNotice} />
      )}
    </>
  );
}

function BasicForm({ agent, reloadAgents, showNotice }: Omit<AgentDetailProps, "tab" | "onTab" | "onBack">) {
  const { name, setName, description, setDescription, model, setModel, options, save } = useBasicForm(
    agent,
    reloadAgents,
    showNotice,
  );

  return (
    <section className="q-card q-agent-form">
      <label className="q-form-row q-agent-field">
        <span>名称</span>
        <input
          type="text"
          value={name}
          disabled={agent.is_builtin}
          onChange={(e) => setName(e.target.value)}
        />
        {agent.is_builtin && <small>官方智能体名称不可修改</small>}
      </label>
      <label className="q-form-row q-agent-field">
        <span>描述</span>
        <input
          type="text"
          placeholder="一句话说明这个智能体的用途"
          value={description}
          disabled={agent.is_builtin}
          onChange={(e) => setDescription(e.target.value)}
        />
        {agent.is_builtin && <small>官方智能体描述不可修改</small>}
      </label>
      <div className="q-form-row q-agent-field">
        <span>默认模型</span>
        <SelectMenu label="默认模型" value={model} options={options} onChange={setModel} />
      </div>
      <div className="q-agent-form-foot">
        <button type="button" className="q-button-primary" onClick={() => void save()}>
          保存
        </button>
      </div>
    </section>
  );
}
