// The agent list: the heading with "新建智能体", the create form, and one card per agent.
import { useState } from "react";
import type { Agent } from "../../../api/contract.gen";
import { ChevronRightIcon, PlusIcon, BinIcon, BotIcon } from "../../../controls/icons";
import { kBuiltinAgentNote } from "./agentRules";
import { IconButton } from "../../../controls/IconButton";
import { Badge } from "../../../controls/Badge";

export interface AgentListProps {
  agents: readonly Agent[];
  onOpen: (id: string) => void;
  onCreated: (id: string) => Promise<void>;
  onDelete: (agent: Agent) => void;
  // Creates an agent: its id, or null when it was refused.
  create: (name: string) => Promise<string | null>;
}

export function AgentList({ agents, onOpen, onCreated, onDelete, create: createAgent }: AgentListProps) {
  const [createOpen, setCreateOpen] = useState(false);
  const [createName, setCreateName] = useState("");
  const name = createName.trim();

  const create = async () => {
    if (name === "") return;
    const id = await createAgent(name);
    if (id === null) return;
    setCreateOpen(false);
    setCreateName("");
    await onCreated(id);
  };

  return (
    <>
      <header className="q-page-head is-tab q-agents-head">
        <div>
          <h1>智能体</h1>
          <p>{kBuiltinAgentNote}</p>
        </div>
        <button type="button" className="q-button-primary" onClick={() => setCreateOpen(!createOpen)}>
          <PlusIcon size={14} />
          新建智能体
        </button>
      </header>
      {createOpen && (
        <div className="q-agents-create">
          <input
            type="text"
            autoFocus
            aria-label="智能体名称"
            placeholder="智能体名称（如：代码助手）"
            value={createName}
            onChange={(event) => setCreateName(event.target.value)}
            onKeyDown={(event) => {
              if (event.key === "Enter" && !event.nativeEvent.isComposing) void create();
              if (event.key === "Escape") {
                event.stopPropagation();
                setCreateOpen(false);
              }
            }}
          />
          <button
            type="button"
            className="q-button-primary"
            disabled={name === ""}
            onClick={() => void create()}
          >
            创建
          </button>
          <button type="button" className="q-button-secondary" onClick={() => setCreateOpen(false)}>
            取消
          </button>
        </div>
      )}
      {agents.length === 0 ? (
        <p className="q-agents-empty">暂无智能体</p>
      ) : (
        <div className="q-agents-cards">
          {agents.map((agent) => (
            <div
              key={agent.id}
              className="q-agent-card"
              role="button"
              tabIndex={0}
              data-agent-id={agent.id}
              onClick={() => onOpen(agent.id)}
              onKeyDown={(event) => {
                if (event.target === event.currentTarget && (event.key === "Enter" || event.key === " ")) {
                  event.preventDefault();
                  onOpen(agent.id);
                }
              }}
            >
              <span className="q-avatar q-agent-avatar">
                <BotIcon size={18} />
              </span>
              <div className="q-grow">
                <div className="q-inline-row q-agent-card-name">
                  <span className="q-ellipsis q-agent-name">{agent.name}</span>
                  {agent.is_builtin && <Badge tone="primary">官方</Badge>}
                  {!agent.memory_enabled && <Badge>记忆已关</Badge>}
                </div>
                <div className="q-ellipsis q-agent-card-desc">{agent.description || "暂无描述"}</div>
              </div>
              {!agent.is_builtin && (
                <IconButton
                  className="q-icon-button is-large q-agent-delete"
                  onClick={(event) => {
                    event.stopPropagation();
                    onDelete(agent);
                  }}
                  label="删除智能体"
                >
                  <BinIcon size={15} />
                </IconButton>
              )}
              <ChevronRightIcon size={16} className="q-agent-chevron" />
            </div>
          ))}
        </div>
      )}
    </>
  );
}
