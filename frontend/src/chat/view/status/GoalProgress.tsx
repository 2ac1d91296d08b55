// The goal card above the composer: the objective, its state and the rounds used of the budget.
import { memo } from "react";
import { CompassIcon } from "../../../controls/icons";
import type { QuestGoal } from "../../state";
import "./status.css";

export const kGoalRoundBudget = 20;

const kGoalStatusLabels: Readonly<Record<string, string>> = {
  running: "执行中",
  completed: "已完成",
  budget_exhausted: "轮次预算已用完",
};

export interface GoalView {
  label: string;
  tone: "success" | "warning" | "primary";
  percent: number;
  // "第 N / 20 轮" while the goal runs, else none.
  roundText: string | null;
}

export function goalView({ status, round }: Pick<QuestGoal, "status" | "round">): GoalView {
  const completed = status === "completed";
  return {
    label: kGoalStatusLabels[status] ?? kGoalStatusLabels.running!,
    tone: completed ? "success" : status === "budget_exhausted" ? "warning" : "primary",
    percent: completed ? 100 : Math.min(100, Math.round((round / kGoalRoundBudget) * 100)),
    roundText:
      status === "running" ? `第 ${Math.min(round, kGoalRoundBudget)} / ${kGoalRoundBudget} 轮` : null,
  };
}

export const GoalProgress = memo(function GoalProgress({ status, round, objective }: QuestGoal) {
  const view = goalView({ status, round });
  return (
    <div className="q-goal" data-tone={view.tone} role="status" aria-label="目标进度">
      <div className="q-goal-top">
        <span className="q-goal-icon">
          <CompassIcon size={12} />
        </span>
        <span className="q-ellipsis q-goal-objective" title={objective}>
          {objective || "目标执行中"}
        </span>
        <span className="q-goal-label">{view.label}</span>
      </div>
      <div className="q-goal-bottom">
        <div className="q-progress q-goal-bar">
          <div className="q-progress-fill q-goal-fill" style={{ width: `${view.percent}%` }} />
        </div>
        {view.roundText !== null && <span className="q-goal-round">{view.roundText}</span>}
      </div>
    </div>
  );
});
