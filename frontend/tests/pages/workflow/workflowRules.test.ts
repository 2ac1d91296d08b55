// The workflow page's pure rules: the draft of a stored workflow, the ids the service answers,
// what "保存" sends and what a card click does while an arrow is drawn.
import { describe, expect, it } from "vitest";
import {
  answeredId,
  cardClickOf,
  draftOf,
  freshDraft,
  kUnnamed,
  movedNode,
  replacedNode,
  savePayload,
  type CardClick,
  type Draft,
} from "../../../src/pages/workflow/workflowRules";
import type { WorkflowNode } from "../../../src/workflow/workflowGraph";

const node = (id: string, type = "ai"): WorkflowNode => ({ id, type, label: id, config: "", x: 0, y: 0 });
const draft = (fields: Partial<Draft> = {}): Draft => ({
  ...freshDraft(),
  nodes: [node("start", "start"), node("a"), node("c", "condition")],
  ...fields,
});

describe("answeredId", () => {
  it.each<[unknown, string | null]>([
    [{ id: "w1" }, "w1"],
    [{ id: 42 }, "42"],
    [{ id: null }, null],
    [{ id: true }, null],
    [{}, null],
    ["w1", null],
    [null, null],
  ])("%j names %j", (answer, expected) => {
    expect(answeredId(answer)).toBe(expected);
  });
});

describe("savePayload", () => {
  it.each<[string, Partial<Draft>, Record<string, unknown>]>([
    ["a new workflow has no id", { name: "日报" }, { name: "日报" }],
    ["a stored one keeps its id", { id: "w1", name: "日报" }, { id: "w1", name: "日报" }],
    ["a blank name is the unnamed one", { name: "  " }, { name: kUnnamed }],
  ])("%s", (_, fields, expected) => {
    const sent = savePayload(draft({ nodes: [], ...fields }));
    expect(sent).toStrictEqual({ ...expected, description: "", nodes: [], edges: [] });
  });
});

describe("draftOf", () => {
  it("reads the stored graph and keeps the record's fields", () => {
    const record = {
      id: "w1",
      name: "日报",
      description: "每天",
      status: "completed",
      nodesJson: JSON.stringify([node("a")]),
      edgesJson: JSON.stringify([{ from: "a", to: "b" }]),
    };
    expect(draftOf(record as never)).toMatchObject({
      id: "w1",
      name: "日报",
      description: "每天",
      status: "completed",
      nodes: [{ id: "a" }],
      edges: [{ from: "a", to: "b" }],
    });
  });

  it("starts a fresh draft unnamed and idle", () => {
    expect(freshDraft()).toStrictEqual({
      id: null,
      name: kUnnamed,
      description: "",
      nodes: [],
      edges: [],
      status: "idle",
    });
  });
});

describe("cardClickOf", () => {
  it.each<[string, string | null, string, CardClick]>([
    ["no arrow being drawn", null, "a", { kind: "none" }],
    ["the source card itself", "a", "a", { kind: "cancel" }],
    ["from a condition", "c", "a", { kind: "branch", from: "c", to: "a" }],
    ["from a step", "a", "c", { kind: "link", edges: [{ from: "a", to: "c" }] }],
  ])("%s", (_, from, to, expected) => {
    expect(cardClickOf(draft(), from, to)).toStrictEqual(expected);
  });

  it("replaces an arrow of the same pair", () => {
    const click = cardClickOf(draft({ edges: [{ from: "a", to: "c" }] }), "a", "c");
    expect(click).toStrictEqual({ kind: "link", edges: [{ from: "a", to: "c" }] });
  });
});

describe("node edits", () => {
  it("moves and replaces only the named node", () => {
    const nodes = [node("a"), node("b")];
    expect(movedNode(nodes, "b", 10, 20)).toStrictEqual([node("a"), { ...node("b"), x: 10, y: 20 }]);
    const edited = { ...node("a"), label: "汇总" };
    expect(replacedNode(nodes, edited)).toStrictEqual([edited, node("b")]);
  });
});
