// The workflow editor's model: nodes and arrows, the palette of node kinds, the badges, and the
// rules of placing nodes, joining them and drawing the arrows, as pure functions over records.
import { isObject } from "../lib/json";

export interface WorkflowNode {
  id: string;
  type: string;
  label: string;
  config: string;
  // The card's top-left corner on the canvas, in pixels.
  x: number;
  y: number;
}

export interface WorkflowEdge {
  from: string;
  to: string;
  // Only on arrows leaving a condition node.
  when?: "yes" | "no";
}

export interface NodeKind {
  type: string;
  label: string;
  description: string;
}

export const kNodeKinds: readonly NodeKind[] = [
  { type: "ai", label: "AI 任务", description: "写一句话，AI 自动完成" },
  { type: "condition", label: "条件", description: "满足走“是”，否则走“否”" },
  { type: "notify", label: "通知", description: "记录一条消息/提醒" },
  { type: "wait", label: "等待", description: "暂停一下再继续" },
];

export const kNodeBadges: Record<string, string> = {
  start: "开始",
  ai: "AI 任务",
  condition: "条件",
  notify: "通知",
  wait: "等待",
};

// A node's badge; a type without one shows as it is.
export const nodeBadge = (type: string): string => kNodeBadges[type] ?? type;

// The node editor's label and placeholder of `config` for a node kind.
export function configField(type: string): { label: string; placeholder: string } {
  switch (type) {
    case "ai":
      return { label: "让 AI 做什么（写一句话）", placeholder: "例：汇总今天的销售数据，输出报表" };
    case "condition":
      return { label: "判断条件（满足走“是”，否则走“否”）", placeholder: "例：销售额是否超过 1 万" };
    case "notify":
      return { label: "通知内容", placeholder: "内容说明" };
    default:
      return { label: "等待说明（当前固定约 1 秒）", placeholder: "内容说明" };
  }
}

// A workflow's status badge: running, completed and failed have their own, anything else is ready.
export function workflowBadge(status: string): {
  label: string;
  tone: "running" | "completed" | "failed" | "ready";
} {
  if (status === "running") return { label: "运行中", tone: "running" };
  if (status === "completed") return { label: "完成", tone: "completed" };
  if (status === "failed") return { label: "失败", tone: "failed" };
  return { label: "就绪", tone: "ready" };
}

export const kCardWidth = 180;
export const kPortY = 24;
// A card with a one-line label and description.
export const kCardHeight = 104;

// A rectangle on the canvas, in canvas coordinates.
export interface Rect {
  x: number;
  y: number;
  width: number;
  height: number;
}

// A card's point: where a drop would have to be for newNode to put its corner at `corner`.
const kPointOffset = { x: 70, y: 24 };
const kFirstCorner = { x: 150, y: 96 };
const kColumnStep = kCardWidth + 40;
const kRowStep = kCardHeight + 36;
const kClearance = 8;

const overlaps = (a: Rect, b: Rect) =>
  a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
const within = (a: Rect, b: Rect) =>
  a.x >= b.x && a.y >= b.y && a.x + a.width <= b.x + b.width && a.y + a.height <= b.y + b.height;

// Where a palette click puts the next card: on the first free place of a grid that starts at
// (150, 96) with places 220 × 140 px apart, read row by row. A place is free when a card there,
// with 8 px round it, meets nothing of `taken` (the cards, and the palette floating over the
// canvas). Places wholly inside `view` (the part of the canvas in sight) come first, then those
// below it in the columns it shows, then the rest of the canvas; with none free, the first place.
// Answers the card's point (its corner lies 70 px left of and 24 px above it).
export function clickPoint(
  taken: readonly Rect[],
  view: Rect,
  canvas: { width: number; height: number },
): { x: number; y: number } {
  const places: Rect[] = [];
  for (let y = kFirstCorner.y; y + kCardHeight <= canvas.height; y += kRowStep) {
    for (let x = kFirstCorner.x; x + kCardWidth <= canvas.width; x += kColumnStep) {
      places.push({ x, y, width: kCardWidth, height: kCardHeight });
    }
  }
  const free = places.filter((place) => {
    const around = {
      x: place.x - kClearance,
      y: place.y - kClearance,
      width: place.width + 2 * kClearance,
      height: place.height + 2 * kClearance,
    };
    return !taken.some((rect) => overlaps(around, rect));
  });
  const inColumns = (place: Rect) => place.x >= view.x && place.x + place.width <= view.x + view.width;
  const chosen = free.find((place) => within(place, view)) ??
    free.find((place) => inColumns(place) && place.y >= view.y) ??
    free[0] ??
    places[0] ?? { ...kFirstCorner, width: kCardWidth, height: kCardHeight };
  return { x: chosen.x + kPointOffset.x, y: chosen.y + kPointOffset.y };
}

// The corner of the card a node at canvas point `point` gets: 70 px left of and 24 px above it,
// in whole pixels.
export const cardCorner = (point: { x: number; y: number }): { x: number; y: number } => ({
  x: Math.round(point.x - kPointOffset.x),
  y: Math.round(point.y - kPointOffset.y),
});

// A new node of `kind` at canvas point `point` (its card's corner at cardCorner); `nodes` are the
// nodes before it and `now` the time in milliseconds.
export function newNode(
  kind: NodeKind,
  point: { x: number; y: number },
  nodes: WorkflowNode[],
  now: number,
): WorkflowNode {
  const count = nodes.length + 1;
  return {
    id: `n${now}_${count}`,
    type: kind.type,
    label: `${kind.label} ${count}`,
    config: "",
    ...cardCorner(point),
  };
}

// The palette kind of a drop's data; null for anything else.
export const paletteKind = (data: string): NodeKind | null =>
  kNodeKinds.find((kind) => kind.type === data) ?? null;

// The edges with `edge` added; an arrow of the same pair is replaced, and an arrow from a node
// to itself is not added.
export function withEdge(edges: WorkflowEdge[], edge: WorkflowEdge): WorkflowEdge[] {
  if (edge.from === edge.to) return edges;
  return [...edges.filter((e) => e.from !== edge.from || e.to !== edge.to), edge];
}

// The graph without the node `id` and every arrow touching it.
export function withoutNode(
  nodes: WorkflowNode[],
  edges: WorkflowEdge[],
  id: string,
): { nodes: WorkflowNode[]; edges: WorkflowEdge[] } {
  return {
    nodes: nodes.filter((node) => node.id !== id),
    edges: edges.filter((edge) => edge.from !== id && edge.to !== id),
  };
}

// The SVG path of an arrow from `from`'s out-port to `to`'s in-port, with its middle.
export function arrowPath(
  from: WorkflowNode,
  to: WorkflowNode,
): { d: string; middle: { x: number; y: number } } {
  const start = { x: from.x + kCardWidth, y: from.y + kPortY };
  const end = { x: to.x, y: to.y + kPortY };
  const d = Math.max(40, Math.abs(end.x - start.x) / 2);
  // The cubic's point at t = 1/2.
  const middle = { x: (start.x + 3 * (start.x + d) + 3 * (end.x - d) + end.x) / 8, y: (start.y + end.y) / 2 };
  return {
    d: `M ${start.x} ${start.y} C ${start.x + d} ${start.y}, ${end.x - d} ${end.y}, ${end.x} ${end.y}`,
    middle,
  };
}

const text = (value: unknown): string => (typeof value === "string" ? value : "");
const number = (value: unknown): number | null =>
  typeof value === "number" && Number.isFinite(value) ? value : null;

function readNode(value: unknown): WorkflowNode | null {
  if (!isObject(value)) return null;
  const id = typeof value.id === "number" ? String(value.id) : text(value.id);
  const x = number(value.x);
  const y = number(value.y);
  if (id === "" || x === null || y === null) return null;
  return { id, type: text(value.type), label: text(value.label), config: text(value.config), x, y };
}

function readEdge(value: unknown): WorkflowEdge | null {
  if (!isObject(value)) return null;
  const from = text(value.from);
  const to = text(value.to);
  if (from === "" || to === "") return null;
  return value.when === "yes" || value.when === "no" ? { from, to, when: value.when } : { from, to };
}

function readList<T>(json: unknown, read: (value: unknown) => T | null): T[] | null {
  if (json === undefined || json === null) return [];
  if (typeof json !== "string") return null;
  let parsed: unknown;
  try {
    parsed = JSON.parse(json);
  } catch {
    return null;
  }
  if (!Array.isArray(parsed)) return null;
  return parsed.map(read).filter((item): item is T => item !== null);
}

// The nodes and edges of a stored workflow's texts; both empty when either does not parse.
export function readGraph(
  nodesJson: unknown,
  edgesJson: unknown,
): { nodes: WorkflowNode[]; edges: WorkflowEdge[] } {
  const nodes = readList(nodesJson, readNode);
  const edges = readList(edgesJson, readEdge);
  return nodes === null || edges === null ? { nodes: [], edges: [] } : { nodes, edges };
}

// A workflow of the server's list.
export interface WorkflowRecord {
  id: string;
  name: string;
  description: string;
  status: string;
  nodesJson: unknown;
  edgesJson: unknown;
}

// The workflows of a list answer (entries without an id are left out); null when it is not a list.
export function readWorkflows(value: unknown): WorkflowRecord[] | null {
  if (!Array.isArray(value)) return null;
  const workflows: WorkflowRecord[] = [];
  for (const item of value) {
    if (!isObject(item)) continue;
    const id = typeof item.id === "number" ? String(item.id) : text(item.id);
    if (id === "") continue;
    workflows.push({
      id,
      name: text(item.name),
      description: text(item.description),
      status: text(item.status),
      nodesJson: item.nodesJson,
      edgesJson: item.edgesJson,
    });
  }
  return workflows;
}
