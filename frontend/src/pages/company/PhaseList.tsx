// A company's phases with their tasks: each task's status, assignee, cost, description, its
// output unfolded on demand (one at a time) and "重试" on failed tasks.
import { useState } from "react";
import { ChevronDownIcon } from "../../controls/icons";
import {
  grouped,
  phaseProgress,
  taskDotState,
  taskStatusLabel,
  taskStatusTone,
  type CompanyPhase,
  type CompanyTask,
} from "../../company/companyRecords";
import { Badge } from "../../controls/Badge";
import { IconButton } from "../../controls/IconButton";

interface TaskRowProps {
  task: CompanyTask;
  unfolded: boolean;
  onFold: () => void;
  onRetry: () => void;
}

function TaskRow({ task, unfolded, onFold, onRetry }: TaskRowProps) {
  return (
    <li className="q-company-task" data-unfolded={unfolded || undefined}>
      <div className="q-company-task-head">
        <span className="q-company-task-dot" data-state={taskDotState(task.status)} />
        <span className="q-ellipsis q-company-task-name">{task.name}</span>
        <Badge tone={taskStatusTone(task.status)} busy={task.status === "running"}>
          {taskStatusLabel(task.status)}
        </Badge>
        {task.assignedTo && <span className="q-company-task-assignee">{task.assignedTo.name}</span>}
        {task.cost > 0 && <span className="q-company-task-cost">-{grouped(task.cost)}</span>}
        <IconButton
          className="q-icon-button q-company-task-fold"
          aria-expanded={unfolded}
          onClick={onFold}
          label="查看产出"
        >
          <ChevronDownIcon size={12} />
        </IconButton>
        {task.status === "failed" && (
          <button type="button" className="q-text-button" onClick={onRetry}>
            重试
          </button>
        )}
      </div>
      {task.description !== "" && <p className="q-company-task-description">{task.description}</p>}
      {unfolded && task.output !== null && <pre className="q-company-task-output">{task.output}</pre>}
    </li>
  );
}

export interface PhaseListProps {
  phases: CompanyPhase[];
  onRetry: (taskId: string) => void;
}

export function PhaseList({ phases, onRetry }: PhaseListProps) {
  // The one task whose output is unfolded; the page remounts the list for another company.
  const [unfolded, setUnfolded] = useState<string | null>(null);
  if (phases.length === 0) return <p className="q-company-empty">大 boss 正在规划每日工作流…</p>;
  return (
    <div className="q-company-phases">
      {phases.map((phase, index) => (
        <section key={index} className="q-company-phase" aria-label={phase.title}>
          <div className="q-company-phase-head">
            <h4>{phase.title}</h4>
            <span className="q-company-phase-progress">{phaseProgress(phase)}</span>
          </div>
          {phase.summary !== "" && <p className="q-company-phase-summary">{phase.summary}</p>}
          <ul className="q-plain-list q-company-tasks">
            {phase.tasks.map((task, taskIndex) => {
              const key = task.id || `${index}-${taskIndex}`;
              return (
                <TaskRow
                  key={key}
                  task={task}
                  unfolded={unfolded === key}
                  onFold={() => setUnfolded(unfolded === key ? null : key)}
                  onRetry={() => onRetry(task.id)}
                />
              );
            })}
          </ul>
        </section>
      ))}
    </div>
  );
}
