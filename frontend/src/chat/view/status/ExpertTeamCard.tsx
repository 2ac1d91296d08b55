// The expert team below the conversation: each expert sub-agent with its role, task and state.
import { memo } from "react";
import { SpinnerIcon } from "../../../controls/icons";
import type { SubagentRecord } from "../../state";
import "./status.css";
import { Badge } from "../../../controls/Badge";

const kStatusLabels: Readonly<Record<string, string>> = {
  pending: "等待中",
  running: "生成中",
  done: "已完成",
  failed: "失败",
  skipped: "已跳过",
};

const kRoleLetters: Readonly<Record<string, string>> = {
  researcher: "调",
  fullstack: "全",
  qa: "Q",
  reviewer: "审",
};

// The label of a sub-agent's state; a state outside the table shows as it is.
export const subagentStatusLabel = (status: string) => kStatusLabels[status] ?? status;

// The avatar's letter of a role ("专" for any role outside the table).
export const roleLetter = (role: string | undefined) => (role && kRoleLetters[role]) || "专";

export const ExpertTeamCard = memo(function ExpertTeamCard({ subagents }: { subagents: SubagentRecord[] }) {
  const done = subagents.filter((s) => s.status === "done").length;
  return (
    <section className="q-card q-experts" aria-label="专家团任务">
      <header className="q-inline-row q-experts-head">
        <Badge shape="mark" tone="primary">
          Beta
        </Badge>
        <span className="q-experts-title">专家团任务</span>
        <span className="q-experts-count">
          {done} / {subagents.length} 完成
        </span>
      </header>
      <ul className="q-plain-list q-experts-list">
        {subagents.map((agent) => {
          const known = agent.status in kStatusLabels;
          return (
            <li key={agent.id} className="q-expert" data-status={known ? agent.status : "other"}>
              <span
                className="q-avatar q-expert-avatar"
                data-role={agent.role && kRoleLetters[agent.role] ? agent.role : "other"}
              >
                {roleLetter(agent.role)}
              </span>
              <span className="q-expert-text">
                <span className="q-expert-name">{agent.name || agent.id}</span>
                <span className="q-ellipsis q-expert-task">{agent.task || "子任务执行中"}</span>
              </span>
              <span className="q-expert-state">
                {agent.status === "running" && <SpinnerIcon size={12} className="q-spin" />}
                <span className="q-expert-dot" aria-hidden="true" />
                <span className="q-expert-label">{subagentStatusLabel(agent.status)}</span>
              </span>
            </li>
          );
        })}
      </ul>
    </section>
  );
});
