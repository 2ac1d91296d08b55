// The "专家团" tab: the experts of experts mode, one card each, or what the mode is when none
// works yet.
import type { SubagentRecord } from "../../../chat/state";
import { CheckIcon, CloseIcon, HourglassIcon, PeopleIcon } from "../../../controls/icons";
import { expertLook, expertRoleCatalog } from "./expertRoles";

function ExpertState({ status }: { status: string }) {
  if (status === "running")
    return (
      <span className="q-tp-expert-state" data-status="running">
        <HourglassIcon size={12} /> 运行中
      </span>
    );
  if (status === "done")
    return (
      <span className="q-tp-expert-state" data-status="done">
        <CheckIcon size={12} /> 完成
      </span>
    );
  if (status === "failed")
    return (
      <span className="q-tp-expert-state" data-status="failed">
        <CloseIcon size={12} /> 失败
      </span>
    );
  return <span className="q-tp-expert-state">等待中</span>;
}

export function ExpertCard({ agent }: { agent: SubagentRecord }) {
  const look = expertLook(agent.role, agent.name ?? agent.id);
  const Icon = look.icon;
  return (
    <li className="q-tp-expert">
      <div className="q-tp-expert-head">
        <span
          className="q-icon-tile q-tp-expert-icon"
          style={{ color: look.colour, background: `${look.colour}22` }}
        >
          <Icon size={14} />
        </span>
        <span className="q-stack q-grow">
          <strong>{look.label}</strong>
          <span className="q-tp-caption">{agent.role ?? ""}</span>
        </span>
        <ExpertState status={agent.status} />
      </div>
      {agent.task && <p className="q-tp-expert-task">{agent.task}</p>}
      {agent.status === "running" && <div className="q-tp-expert-bar" aria-hidden="true" />}
    </li>
  );
}

export function ExpertsTab({ subagents }: { subagents: readonly SubagentRecord[] }) {
  if (subagents.length === 0)
    return (
      <div className="q-tp-placeholder">
        <PeopleIcon size={28} />
        <h3>暂无活跃专家</h3>
        <p>
          当任务复杂度较高时，霁川会自动邀请专家协作。
          <br />
          你也可以通过消息中的关键词（如"专家"、"团队"）触发专家模式。
        </p>
        <ul className="q-tp-role-tags">
          {expertRoleCatalog.map((role) => (
            <li key={role.id} style={{ color: role.colour }}>
              <role.icon size={12} />
              {role.label}
            </li>
          ))}
        </ul>
      </div>
    );
  return (
    <div className="q-tp-experts">
      <h3 className="q-tp-section-title">
        专家团协作 <span className="q-tp-caption">{subagents.length} 位专家</span>
      </h3>
      <ul className="q-tp-list">
        {subagents.map((agent) => (
          <ExpertCard key={agent.id} agent={agent} />
        ))}
      </ul>
    </div>
  );
}
