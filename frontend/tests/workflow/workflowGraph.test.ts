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
  it.each([
    [0, { x: 150, y: 96 }, "AI 任务 1"],
    [1, { x: 174, y: 114 }, "AI 任务 2"],
    [3, { x: 222, y: 150 }, "AI 任务 4"],
  ])("a click with %d nodes before puts the card at %j named %s", (count, corner, label) => {
    const before = Array.from({ length: count }, (_, i) => node(`a${i}`));
    const added = newNode(ai, clickPoint(count), before, 1700000000000);
    expect({ x: added.x, y: added.y }).toEqual(corner);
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
