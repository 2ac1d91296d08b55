// The workflow page's pure decisions: the draft being edited, what the service's answers name,
// what a card click does while an arrow is being drawn and what "保存" sends.
import type { BadgeTone } from "../../controls/Badge";
import { isObject } from "../../lib/json";
import {
  readGraph,
  withEdge,
  type WorkflowEdge,
  type WorkflowNode,
  type WorkflowRecord,
} from "../../workflow/workflowGraph";

export const kUnnamed = "未命名工作流";

// The tones of a workflow's status badge and of a node's kind; an unknown kind has none.
const kStatusTones: Record<string, BadgeTone> = {
  ready: "neutral",
  running: "primary",
  completed: "success",
  failed: "error",
};
const kNodeTones: Record<string, BadgeTone> = {
  start: "info",
  notify: "info",
  ai: "primary",
  condition: "warning",
  wait: "neutral",
};
export const statusTone = (tone: string): BadgeTone => kStatusTones[tone] ?? "neutral";
export const nodeTone = (type: string): BadgeTone => kNodeTones[type] ?? "plain";

export interface Draft {
  id: string | null;
  name: string;
  description: string;
  nodes: WorkflowNode[];
  edges: WorkflowEdge[];
  status: string;
}

export const kEmptyDraft: Draft = {
  id: null,
  name: "",
  description: "",
  nodes: [],
  edges: [],
  status: "idle",
};
export const freshDraft = (): Draft => ({ ...kEmptyDraft, name: kUnnamed });

export const draftOf = (record: WorkflowRecord): Draft => ({
  id: record.id,
  name: record.name,
  description: record.description,
  status: record.status,
  ...readGraph(record.nodesJson, record.edgesJson),
});

// The id a save or generate answer names, as text.
export const answeredId = (answer: unknown): string | null => {
  const id = isObject(answer) ? answer.id : null;
  return typeof id === "string" || typeof id === "number" ? String(id) : null;
};

// What "保存" sends: the id once the workflow has one, an empty name as the unnamed one.
export const savePayload = (draft: Draft) => ({
  ...(draft.id !== null ? { id: draft.id } : {}),
  name: draft.name.trim() === "" ? kUnnamed : draft.name,
  description: draft.description,
  nodes: draft.nodes,
  edges: draft.edges,
});

// A card clicked while an arrow is drawn from `from`: the same card ends the drawing, a condition
// asks which branch the arrow is, any other source gets the arrow.
export type CardClick =
  | { kind: "none" }
  | { kind: "cancel" }
  | { kind: "branch"; from: string; to: string }
  | { kind: "link"; edges: WorkflowEdge[] };

export function cardClickOf(draft: Draft, from: string | null, to: string): CardClick {
  if (from === null) return { kind: "none" };
  if (to === from) return { kind: "cancel" };
  const source = draft.nodes.find((node) => node.id === from);
  if (source?.type === "condition") return { kind: "branch", from, to };
  return { kind: "link", edges: withEdge(draft.edges, { from, to }) };
}

export const movedNode = (nodes: WorkflowNode[], id: string, x: number, y: number): WorkflowNode[] =>
  nodes.map((node) => (node.id === id ? { ...node, x, y } : node));

export const replacedNode = (nodes: WorkflowNode[], node: WorkflowNode): WorkflowNode[] =>
  nodes.map((current) => (current.id === node.id ? node : current));
