// The pickers' pure rules: routing tiers, labels of model keys, agents, context options, kind
// tags, stored preferences and where the floating panels go.
import { describe, expect, it } from "vitest";
import type { Agent } from "../../src/api/contract.gen";
import { resolveModelPrefs, type CatalogModel } from "../../src/chat/modelCatalog";
import { agentModelKey, agentModelLabel } from "../../src/pickers/AgentPicker";
import { resolveAgent } from "../../src/pickers/agentStore";
import { contextOptions, kindTag } from "../../src/pickers/modelSettings";
import {
  agentPanelPlacement,
  flyoutPlacement,
  popoverPlacement,
  quickCardPlacement,
  tierPanelPlacement,
} from "../../src/pickers/placement";
import { mediaCategoryOf, modelKeyLabel, modelsOfTier, routingTier } from "../../src/pickers/routing";
import { mergePrefs, storedForm } from "../../src/pickers/useModelPrefs";

const model = (key: string, fields: Partial<CatalogModel> = {}): CatalogModel => ({
  key,
  sortOrder: 0,
  enabled: true,
  ...fields,
});

describe("routing", () => {
  it.each([
    [{ tier: "performance" }, "performance"],
    [{ tier: "performance", pricingTag: "free" }, "free"],
    [{ pricingTag: "paid", tier: "economy" }, "economy"],
    [{}, ""],
  ])("a model with %j has the routing tier %j", (fields, tier) => {
    expect(routingTier(model("m", fields))).toBe(tier);
  });

  it("a tier groups the chat models of that routing tier only", () => {
    const models = [
      model("a", { tier: "extreme" }),
      model("b", { tier: "extreme", category: "image" }),
      model("c", { tier: "extreme", pricingTag: "free" }),
      model("d", { tier: "free" }),
    ];
    expect(modelsOfTier(models, "tier:extreme").map((m) => m.key)).toEqual(["a"]);
    expect(modelsOfTier(models, "tier:free").map((m) => m.key)).toEqual(["c", "d"]);
    expect(modelsOfTier(models, "auto")).toEqual([]);
  });

  it.each([
    ["m1", "Model One"],
    ["auto", "自动驾驶"],
    ["tier:economy", "经济性能"],
    ["tier:extreme", "极致性能"],
    ["gone-model", "gone-model"],
  ])("the key %s reads %s", (key, label) => {
    expect(modelKeyLabel(key, [model("m1", { displayName: "Model One" })])).toBe(label);
  });

  it.each([
    ["image", "image"],
    ["video", "video"],
    ["music", "music"],
    ["code", null],
    ["company", null],
  ])("the mode %s offers the media category %j", (mode, category) => {
    expect(mediaCategoryOf(mode)).toBe(category);
  });
});

describe("agents", () => {
  const agent = (id: string, fields: Partial<Agent> = {}) =>
    ({ id, name: id, default_model: "", ...fields }) as Agent;
  const list = [agent("builtin-xiaoq", { is_builtin: true }), agent("coder")];

  it.each([
    ["coder", "coder"],
    ["", "builtin-xiaoq"],
    ["deleted", "builtin-xiaoq"],
    [null, "builtin-xiaoq"],
  ])("the chat's agent %j resolves to %s", (id, resolved) => {
    expect(resolveAgent(list, id)?.id).toBe(resolved);
  });

  it("no agents resolve to none", () => {
    expect(resolveAgent([], "coder")).toBeUndefined();
  });

  // The open chat's agent names the chat's current model, the one its next request names.
  it.each([
    ["tier:economy", "m1", false, "经济性能"],
    ["", "m1", false, "Model One"],
    ["", "", false, "跟随全局默认"],
    ["m1", "auto", false, "Model One"],
    ["auto", "m1", true, "Model One"],
    ["m1", "tier:economy", true, "经济性能"],
    ["m1", "", true, "跟随全局默认"],
  ])(
    "an agent with the model %j in a chat on %j (the chat's own agent: %j) shows %s",
    (own, current, open, label) => {
      const key = agentModelKey(agent("a", { default_model: own }), open ? "a" : "other", current);
      expect(agentModelLabel(key, [model("m1", { displayName: "Model One" })])).toBe(label);
    },
  );
});

describe("model settings", () => {
  const labels = (m: CatalogModel, current: number) => contextOptions(m, current).map((o) => o.label);

  it.each([
    [{ contextTiers: [128000, 200000] }, 200000, ["200K"]],
    [{ contextTiers: [128000] }, 256000, ["200K", "256K", "400K", "1M"]],
    [{}, 400000, ["200K", "256K", "400K", "1M"]],
    // A default outside the model's list is offered at the end.
    [{ contextTiers: [200000, 1000000], defaultContextTokens: 128000 }, 256000, ["200K", "1M", "256K"]],
  ])("a model with %j on %d offers %j", (fields, current, options) => {
    expect(labels(model("m", fields), current)).toEqual(options);
  });

  it("a stored length outside the list resolves to the default, which then has an option", () => {
    localStorage.setItem("quenlow_model_prefs", JSON.stringify({ m: { contextTokens: 400000 } }));
    const m = model("m", { contextTiers: [200000, 1000000], defaultContextTokens: 300000 });
    const prefs = resolveModelPrefs(m);
    expect(prefs.contextTokens).toBe(300000);
    expect(labels(m, prefs.contextTokens)).toEqual(["200K", "1M", "300K"]);
  });

  it.each([
    [{ category: "image" }, "图片生成"],
    [{ category: "video", multimodal: true }, "视频生成"],
    [{ category: "music" }, "音乐生成"],
    [{ multimodal: true }, "多模态"],
    [{ category: "chat" }, "仅文本"],
  ])("a model with %j is tagged %s", (fields, tag) => {
    expect(kindTag(model("m", fields))).toBe(tag);
  });

  it("thinking off keeps its level; an unset temperature is not stored", () => {
    const prefs = resolveModelPrefs(model("m", { reasoning: true }));
    const high = mergePrefs(prefs, { thinking: { level: "high" } });
    const off = mergePrefs(high, { thinking: { enabled: false } });
    expect(off.thinking).toEqual({ enabled: false, level: "high" });
    const warm = mergePrefs(off, { temperature: 1.2 });
    expect(storedForm(warm).temperature).toBe(1.2);
    const reset = mergePrefs(warm, { temperature: undefined });
    expect("temperature" in storedForm(reset)).toBe(false);
  });
});

describe("placement", () => {
  const room = { width: 1280, height: 800 };
  const box = (left: number, top: number, width: number, height: number) => ({
    left,
    top,
    right: left + width,
    bottom: top + height,
  });

  it("the popover opens above a button low in the window, right edges aligned", () => {
    expect(popoverPlacement(box(900, 700, 100, 28), room)).toEqual({
      bottom: 106,
      right: 280,
      maxHeight: 686,
    });
  });

  it("the popover opens below a button at the window's top", () => {
    expect(popoverPlacement(box(900, 40, 100, 28), room)).toEqual({ top: 74, right: 280, maxHeight: 718 });
  });

  // The agent panel at the window's right (as above the composer), or at its left.
  const rightPanel = box(992, 300, 280, 460);
  const leftPanel = box(8, 300, 280, 460);
  const clear = (placed: { left?: number }, panel: { left: number; right: number }) =>
    placed.left! + 320 + 8 <= panel.left || placed.left! >= panel.right + 8;

  it.each([
    [
      "beside the panel's left, from its row down",
      box(1004, 420, 256, 22),
      rightPanel,
      { top: 420, left: 664, maxHeight: 372 },
    ],
    [
      "a low row: up from its bottom",
      box(1004, 700, 256, 22),
      rightPanel,
      { bottom: 78, left: 664, maxHeight: 714 },
    ],
    [
      "no room on the left: beside its right",
      box(20, 420, 256, 22),
      leftPanel,
      { top: 420, left: 296, maxHeight: 372 },
    ],
  ])("the flyout opens %s, clear of the panel", (_case, anchor, panel, placed) => {
    expect(flyoutPlacement(anchor, panel, room)).toEqual(placed);
    expect(clear(placed, panel)).toBe(true);
  });

  it("in a window too narrow for it beside the panel, the flyout stays inside the window", () => {
    const narrow = { width: 600, height: 800 };
    expect(flyoutPlacement(box(324, 420, 256, 22), box(312, 300, 280, 460), narrow)).toEqual({
      top: 420,
      left: 8,
      maxHeight: 372,
    });
  });

  it("the tier panel goes left of the main panel when there is room, else right", () => {
    expect(tierPanelPlacement(box(900, 300, 320, 400), room)).toEqual({
      top: 300,
      left: 592,
      maxHeight: 492,
    });
    expect(tierPanelPlacement(box(100, 300, 320, 400), room)).toEqual({
      top: 300,
      left: 428,
      maxHeight: 492,
    });
  });

  it("the quick card sits left of the row when there is room, else at the window's left", () => {
    expect(quickCardPlacement(box(900, 400, 300, 36), room)).toEqual({
      top: 396,
      right: 388,
      maxHeight: 396,
    });
    expect(quickCardPlacement(box(200, 2, 300, 36), room)).toEqual({ top: 8, left: 8, maxHeight: 784 });
  });

  it("the agent panel lies above its button, or at the window's foot near the top", () => {
    expect(agentPanelPlacement(box(1000, 700, 120, 28), room)).toEqual({
      bottom: 106,
      right: 160,
      maxHeight: 686,
    });
    expect(agentPanelPlacement(box(1000, 100, 120, 28), room)).toEqual({
      bottom: 8,
      right: 160,
      maxHeight: 784,
    });
  });
});
