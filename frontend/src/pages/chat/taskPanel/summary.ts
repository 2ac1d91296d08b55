// What the summary tab lists: the progress items of the to-dos and sub-agents, the icon and name
// of a produced file, and the label of a reference.
import type { AgentRefItem } from "../../../api/contract.gen";
import { skillLabel } from "../../../chat/skills";
import type { SubagentRecord, TodoRecord } from "../../../chat/state";

export type ProgressState = "done" | "running" | "blocked" | "confirming" | "pending";

export interface ProgressItem {
  state: ProgressState;
  text: string;
}

const kTodoStates: Readonly<Record<string, ProgressState>> = {
  completed: "done",
  in_progress: "running",
  blocked_by: "blocked",
  pending_confirmation: "confirming",
};

const kTodoSuffixes: Readonly<Record<string, string>> = {
  blocked_by: "（等待依赖）",
  pending_confirmation: "（待确认）",
};

const kSubagentStates: Readonly<Record<string, ProgressState>> = { done: "done", running: "running" };

// One item per to-do in order, then one per sub-agent.
export function progressItems(
  todos: readonly TodoRecord[],
  subagents: readonly SubagentRecord[],
): ProgressItem[] {
  const items: ProgressItem[] = todos.map((todo) => ({
    state: kTodoStates[todo.status] ?? "pending",
    text: todo.content + (kTodoSuffixes[todo.status] ?? ""),
  }));
  for (const agent of subagents) {
    const name = agent.name ?? "";
    items.push({
      state: kSubagentStates[agent.status] ?? "pending",
      text: agent.task ? `${name} · ${agent.task}` : name,
    });
  }
  return items;
}

// The dot's colour of a progress state.
export function progressColour(state: ProgressState): string {
  if (state === "done") return "#059669";
  if (state === "running") return "#3b82f6";
  return "#d1d5db";
}

// The last piece of a path after "/" or "\".
export function baseName(path: string): string {
  return path.split(/[/\\]/).pop() ?? path;
}

export type ArtifactIconKind = "pdf" | "sheet" | "document";

export function artifactIconKind(path: string): ArtifactIconKind {
  const name = baseName(path);
  const dot = name.lastIndexOf(".");
  const extension = dot < 0 ? "" : name.slice(dot + 1).toLowerCase();
  if (extension === "pdf") return "pdf";
  if (extension === "xlsx" || extension === "xls" || extension === "csv") return "sheet";
  return "document";
}

export function referenceLabel(ref: AgentRefItem): string {
  if (ref.kind === "mcp") return `MCP · ${ref.name}`;
  if (ref.kind === "skill") return `技能 · ${skillLabel(ref.name)}`;
  return `记忆 · ${ref.name}`;
}
