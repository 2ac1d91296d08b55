// The workflow editor's rules: placing nodes, joining them, removing them, drawing the arrows,
// the badges and reading stored graphs.
import { describe, expect, it } from "vitest";
import {
  arrowPath,
  clickPoint,
  configField,
  kNodeKinds,
  newNode,
  nodeBadge,
  paletteKind,
  readGraph,
  withEdge,
  withoutNode,
  workflowBadge,
  type Rect,
  type WorkflowEdge,
  type WorkflowNode,
} from "../../src/workflow/workflowGraph";

const node = (id: string, x = 0, y = 0, type = "ai"): WorkflowNode => ({
  id,
  type,
  label: id,
  config: "",
  x,
  y,
});
const ai = kNodeKinds[0]!;
const condition = kNodeKinds[1]!;

describe("placing nodes", () => {
  const card = (x: number, y: number): Rect => ({ x, y, width: 180, height: 104 });
  const palette: Rect = { x: 8, y: 8, width: 132, height: 290 };
  const wide: Rect = { x: 0, y: 0, width: 1600, height: 900 };
  const narrow: Rect = { x: 0, y: 0, width: 430, height: 360 };
  const canvas = { width: 2000, height: 1500 };

  it.each<[string, Rect[], Rect, { x: number; y: number }]>([
    ["the first card, beside the palette", [palette], wide, { x: 150, y: 96 }],
    ["the next card, right of the first", [palette, card(150, 96)], wide, { x: 370, y: 96 }],
    [
      "a row in sight full: the next row",
      [palette, ...[150, 370, 590].map((x) => card(x, 96))],
      { ...wide, width: 800 },
      { x: 150, y: 236 },
    ],
    ["a narrow view: below the first", [palette, card(150, 96)], narrow, { x: 150, y: 236 }],
    [
      "a view with no room left: just below it",
      [palette, card(150, 96), card(150, 236)],
      narrow,
      { x: 150, y: 376 },
    ],
    [
      "a card moved onto the next place: the one after",
      [palette, card(150, 96), card(380, 120)],
      wide,
      { x: 590, y: 96 },
    ],
    [
      "a card 8 px clear of a place leaves it free",
      [palette, card(150, 96), card(370, 208)],
      wide,
      { x: 370, y: 96 },
    ],
    ["a card 7 px from a place takes it", [palette, card(150, 96), card(370, 207)], wide, { x: 590, y: 96 }],
    [
      "a scrolled view: the first place in sight",
      [palette],
      { x: 600, y: 400, width: 800, height: 500 },
      { x: 810, y: 516 },
    ],
    [
      "a scrolled narrow view full: the next place below it",
      [palette, card(150, 96), card(150, 236), card(150, 376)],
      { ...narrow, y: 96, height: 400 },
      { x: 150, y: 516 },
    ],
    ["a canvas with no free place: the first place", [{ x: 0, y: 0, ...canvas }], wide, { x: 150, y: 96 }],
  ])("%s", (_case, taken, view, corner) => {
    const added = newNode(ai, clickPoint(taken, view, canvas), [], 1);
    expect({ x: added.x, y: added.y }).toEqual(corner);
  });

  it.each([
    [0, "AI 任务 1"],
    [1, "AI 任务 2"],
    [3, "AI 任务 4"],
  ])("with %d nodes before, a new node is named %s", (count, label) => {
    const before = Array.from({ length: count }, (_, i) => node(`a${i}`));
    const added = newNode(ai, { x: 220, y: 120 }, before, 1700000000000);
    expect({ x: added.x, y: added.y }).toEqual({ x: 150, y: 96 });
    expect(added.label).toBe(label);
    expect(added.id).toBe(`n1700000000000_${count + 1}`);
    expect(added.config).toBe("");
  });

  it.each([
    [
      { x: 300.4, y: 200.6 },
      { x: 230, y: 177 },
    ],
    [
      { x: 10, y: 5 },
      { x: -60, y: -19 },
    ],
  ])("a drop at %j puts the card's corner at %j", (point, corner) => {
    const added = newNode(condition, point, [], 1);
    expect({ x: added.x, y: added.y }).toEqual(corner);
    expect(added.label).toBe("条件 1");
  });

  it.each([
    ["ai", "ai"],
    ["wait", "wait"],
    ["start", null],
    ["https://example.test", null],
    ["", null],
  ])("dropped data %j is the kind %s", (data, type) => {
    expect(paletteKind(data)?.type ?? null).toBe(type);
  });
});

describe("joining nodes", () => {
  const ab: WorkflowEdge = { from: "a", to: "b" };
  it.each<[string, WorkflowEdge[], WorkflowEdge, WorkflowEdge[]]>([
    ["a first arrow", [], ab, [ab]],
    ["the same pair twice", [ab], ab, [ab]],
    ["a node to itself", [], { from: "a", to: "a" }, []],
    ["yes then no", [{ ...ab, when: "yes" }], { ...ab, when: "no" }, [{ ...ab, when: "no" }]],
    ["the other direction", [ab], { from: "b", to: "a" }, [ab, { from: "b", to: "a" }]],
    ["another target", [ab], { from: "a", to: "c" }, [ab, { from: "a", to: "c" }]],
  ])("%s", (_, edges, added, after) => {
    expect(withEdge(edges, added)).toEqual(after);
  });

  it("deleting a node removes every arrow touching it", () => {
    const nodes = [node("a"), node("b"), node("c")];
    const edges = [
      { from: "a", to: "b" },
      { from: "b", to: "c" },
      { from: "a", to: "c" },
    ];
    expect(withoutNode(nodes, edges, "b")).toEqual({
      nodes: [node("a"), node("c")],
      edges: [{ from: "a", to: "c" }],
    });
  });
});

describe("drawing arrows", () => {
  it.each([
    [node("a", 0, 0), node("b", 400, 100), "M 180 24 C 290 24, 290 124, 400 124", { x: 290, y: 74 }],
    [node("a", 0, 0), node("b", 200, 0), "M 180 24 C 220 24, 160 24, 200 24", { x: 190, y: 24 }],
    [node("a", 300, 50), node("b", 0, 50), "M 480 74 C 720 74, -240 74, 0 74", { x: 240, y: 74 }],
  ])("from %j to %j", (from, to, d, middle) => {
    expect(arrowPath(from, to)).toEqual({ d, middle });
  });
});

describe("badges and fields", () => {
  it.each([
    ["start", "开始"],
    ["ai", "AI 任务"],
    ["condition", "条件"],
    ["notify", "通知"],
    ["wait", "等待"],
    ["http", "http"],
  ])("the node type %s shows %s", (type, label) => {
    expect(nodeBadge(type)).toBe(label);
  });

  it.each([
    ["running", "运行中"],
    ["completed", "完成"],
    ["failed", "失败"],
    ["idle", "就绪"],
    ["draft", "就绪"],
  ])("the workflow status %s shows %s", (status, label) => {
    expect(workflowBadge(status).label).toBe(label);
  });

  it.each([
    ["ai", "让 AI 做什么（写一句话）"],
    ["condition", "判断条件（满足走“是”，否则走“否”）"],
    ["notify", "通知内容"],
    ["wait", "等待说明（当前固定约 1 秒）"],
    ["start", "等待说明（当前固定约 1 秒）"],
  ])("the %s editor labels its config %s", (type, label) => {
    expect(configField(type).label).toBe(label);
  });
});

describe("reading stored graphs", () => {
  const nodesJson = JSON.stringify([{ id: "a", type: "ai", label: "A", config: "c", x: 1, y: 2 }]);
  it.each([
    ["both absent", undefined, undefined, 0, 0],
    ["a node and a yes arrow", nodesJson, JSON.stringify([{ from: "a", to: "b", when: "yes" }]), 1, 1],
    ["nodes that do not parse", "[{", "[]", 0, 0],
    ["edges that do not parse", nodesJson, "nope", 0, 0],
    ["a graph that is not a list", "{}", "[]", 0, 0],
    [
      "malformed entries left out",
      JSON.stringify([{ id: "a" }, 3, null]),
      JSON.stringify([{ from: "a" }]),
      0,
      0,
    ],
  ])("%s", (_, nodes, edges, nodeCount, edgeCount) => {
    const graph = readGraph(nodes, edges);
    expect(graph.nodes).toHaveLength(nodeCount);
    expect(graph.edges).toHaveLength(edgeCount);
  });
});
