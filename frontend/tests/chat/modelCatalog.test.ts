// The model catalogue against the loopback account server, and the preference rules.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import {
  contextTiersOf,
  defaultTemperature,
  formatTokenCount,
  kModelPrefsKey,
  loadModels,
  modelCatalog,
  resolveModelPrefs,
  saveModelPrefs,
  videoResolutionOption,
  type CatalogModel,
} from "../../src/chat/modelCatalog";
import { kServerUrlKey } from "../../src/session/serverBase";
import { FakeAccountServer, ok } from "../fakes/accountServer";

const model = (fields: Partial<CatalogModel> = {}): CatalogModel => ({
  key: "m",
  sortOrder: 0,
  enabled: true,
  ...fields,
});

describe("loadModels", () => {
  let server: FakeAccountServer;

  beforeEach(async () => {
    server = new FakeAccountServer();
    localStorage.setItem(kServerUrlKey, await server.start());
    localStorage.setItem("auth_token", "t");
    modelCatalog.set({ models: [], loaded: false, loading: false, failed: false });
  });

  afterEach(async () => {
    await server.stop();
  });

  it("keeps the server's models in sortOrder", async () => {
    server.on("GET", "/api/models", () =>
      ok([
        model({ key: "c", sortOrder: 30 }),
        model({ key: "a", sortOrder: -2 }),
        model({ key: "b", sortOrder: 7 }),
      ]),
    );
    expect(await loadModels()).toBe(true);
    const state = modelCatalog.get();
    expect(state.models.map((m) => m.key)).toEqual(["a", "b", "c"]);
    expect(state).toMatchObject({ loaded: true, loading: false, failed: false });
  });

  it("keeps the earlier list when a reload fails", async () => {
    server.on("GET", "/api/models", () => ok([model({ key: "a" })]));
    await loadModels();
    server.on("GET", "/api/models", () => ({ status: 500, body: { success: false, message: "down" } }));
    const logged = vi.spyOn(console, "error").mockImplementation(() => {});
    expect(await loadModels()).toBe(false);
    expect(modelCatalog.get()).toMatchObject({ loaded: true, loading: false, failed: true });
    expect(modelCatalog.get().models.map((m) => m.key)).toEqual(["a"]);
    expect(logged.mock.calls[0]?.[0]).toBe("Failed to load models from server:");
  });
});

describe("contextTiersOf", () => {
  it.each([
    ["tiers below the least are dropped", [128000, 200000], [200000]],
    ["no usable tier gives the standard four", [128000], [200000, 256000, 400000, 1000000]],
    ["no tiers give the standard four", undefined, [200000, 256000, 400000, 1000000]],
    ["usable tiers stay in their order", [1000000, 400000], [1000000, 400000]],
  ])("%s", (_name, tiers, expected) => {
    expect(contextTiersOf(model(tiers ? { contextTiers: tiers } : {}))).toEqual(expected);
  });
});

describe("resolveModelPrefs", () => {
  const store = (prefs: unknown) => localStorage.setItem(kModelPrefsKey, JSON.stringify({ m: prefs }));

  it.each<[string, () => void, Partial<CatalogModel>, Record<string, unknown>]>([
    [
      "nothing stored gives the model's defaults",
      () => {},
      { multimodal: true, reasoning: true },
      {
        streaming: true,
        contextTokens: 256000,
        multimodal: true,
        thinking: { enabled: true, level: "medium" },
        videoResolution: "720p",
        temperature: undefined,
      },
    ],
    [
      "a default context of 128000 resolves to 256000",
      () => {},
      { defaultContextTokens: 128000 },
      { contextTokens: 256000 },
    ],
    [
      "a usable default context is used",
      () => {},
      { defaultContextTokens: 400000 },
      { contextTokens: 400000 },
    ],
    [
      "a stored context the tiers no longer offer resolves to the default",
      () => store({ contextTokens: 400000 }),
      { contextTiers: [200000, 1000000], defaultContextTokens: 1000000 },
      { contextTokens: 1000000 },
    ],
    [
      "a default outside the tiers is still used",
      () => store({ contextTokens: 400000 }),
      { contextTiers: [200000] },
      { contextTokens: 256000 },
    ],
    [
      "stored fields win",
      () =>
        store({
          streaming: false,
          multimodal: false,
          thinking: { level: "high" },
          videoResolution: "4k",
          temperature: 1.2,
        }),
      { multimodal: true, reasoning: true },
      {
        streaming: false,
        multimodal: false,
        thinking: { enabled: true, level: "high" },
        videoResolution: "4k",
        temperature: 1.2,
      },
    ],
    [
      "unreadable storage counts as none",
      () => localStorage.setItem(kModelPrefsKey, "{not json"),
      {},
      {
        streaming: true,
        contextTokens: 256000,
        multimodal: false,
        thinking: { enabled: false, level: "medium" },
      },
    ],
  ])("%s", (_name, arrange, fields, expected) => {
    arrange();
    expect(resolveModelPrefs(model(fields))).toMatchObject(expected);
  });

  it("saveModelPrefs replaces one model's whole entry", () => {
    localStorage.setItem(
      kModelPrefsKey,
      JSON.stringify({ m: { streaming: false }, other: { temperature: 1 } }),
    );
    saveModelPrefs("m", { contextTokens: 400000 });
    expect(JSON.parse(localStorage.getItem(kModelPrefsKey)!)).toEqual({
      m: { contextTokens: 400000 },
      other: { temperature: 1 },
    });
  });
});

describe("formatTokenCount", () => {
  it.each([
    [1000000, "1M"],
    [1500000, "1.5M"],
    [256000, "256K"],
    [1499, "1K"],
    [1500, "2K"],
    [999, "999"],
    [0, "0"],
  ])("%d reads %s", (n, text) => {
    expect(formatTokenCount(n)).toBe(text);
  });
});

describe("small rules", () => {
  it("defaultTemperature is 0.6 for code and quest, else 0.8", () => {
    expect([defaultTemperature("code"), defaultTemperature("quest"), defaultTemperature("chat")]).toEqual([
      0.6, 0.6, 0.8,
    ]);
  });
  it("an unknown resolution gives 720p's option", () => {
    expect(videoResolutionOption("8k")).toEqual({ value: "720p", label: "720P" });
  });
});
