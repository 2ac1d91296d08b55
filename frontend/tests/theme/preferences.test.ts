import { describe, expect, it, vi } from "vitest";
import {
  applyStoredPreferences,
  kDefaultPreferences,
  loadPreferences,
  preferencesStore,
} from "../../src/theme/preferences";
import { installBridge } from "../fakes/fakeBridge";
import { fakeColorScheme } from "../fakes/mediaQuery";

const root = () => document.documentElement;
const typography = () =>
  ["data-font-style", "data-font-size", "data-chat-width"].map((a) => root().getAttribute(a));
const storedRecord = () => JSON.parse(localStorage.getItem("quenlow-preferences") ?? "null");

describe("loading preferences", () => {
  const kRows: [string, string | null, Partial<typeof kDefaultPreferences>][] = [
    ["nothing stored", null, {}],
    ["only sortBy", '{"sortBy":"name"}', { sortBy: "name" }],
    [
      "every key",
      '{"language":"en","fontStyle":"serif","fontSize":"large","chatWidth":"wide","groupBy":"date","sortBy":"created","lastActivity":"week"}',
      {
        language: "en",
        fontStyle: "serif",
        fontSize: "large",
        chatWidth: "wide",
        sortBy: "created",
        lastActivity: "week",
      },
    ],
    ["unparsable text", "{sortBy:", {}],
    ["a list", '["name"]', {}],
    ["values outside their choices", '{"fontSize":"huge","sortBy":7,"language":"fr"}', {}],
    ["unknown keys", '{"colour":"red","chatWidth":"wide"}', { chatWidth: "wide" }],
  ];

  it.each(kRows)("%s", (_name, text, overrides) => {
    if (text !== null) localStorage.setItem("quenlow-preferences", text);
    expect(loadPreferences()).toStrictEqual({ ...kDefaultPreferences, ...overrides });
  });

  it("applies the stored typography and language at start-up", () => {
    localStorage.setItem("quenlow-preferences", '{"fontSize":"small","language":"en"}');
    applyStoredPreferences();
    expect(typography()).toStrictEqual(["default", "small", "default"]);
    expect(preferencesStore.language.get()).toBe("en");
  });
});

describe("preference setters", () => {
  it("choosing English stores it and tells the back end", async () => {
    applyStoredPreferences();
    const bridge = installBridge().answer("set_setting", () => null);
    preferencesStore.setLanguage("en");
    expect(storedRecord().language).toBe("en");
    expect(preferencesStore.language.get()).toBe("en");
    expect(bridge.callsOf("set_setting")).toStrictEqual([{ key: "language", value: "en" }]);
  });

  it("choosing a theme stores, applies and saves it", () => {
    fakeColorScheme(false);
    const bridge = installBridge().answer("set_setting", () => {
      throw "database is locked";
    });
    preferencesStore.setTheme("style-green");
    expect(localStorage.getItem("quenlow-theme")).toBe("style-green");
    expect(preferencesStore.theme.get()).toBe("style-green");
    expect(root().getAttribute("data-theme")).toBe("style-green");
    expect(bridge.callsOf("set_setting")).toStrictEqual([{ key: "theme", value: "style-green" }]);
  });

  it.each([
    ["setFontStyle", () => preferencesStore.setFontStyle("serif"), ["serif", "medium", "default"]],
    ["setFontSize", () => preferencesStore.setFontSize("large"), ["default", "large", "default"]],
    ["setChatWidth", () => preferencesStore.setChatWidth("wide"), ["default", "medium", "wide"]],
  ])("%s stores the record and applies the typography", (_name, run, expected) => {
    applyStoredPreferences();
    run();
    expect(typography()).toStrictEqual(expected);
    expect(storedRecord()).toStrictEqual(preferencesStore.preferences.get());
  });

  it.each([
    ["setGroupBy", () => preferencesStore.setGroupBy("date"), { groupBy: "date" }],
    ["setSortBy", () => preferencesStore.setSortBy("name"), { sortBy: "name" }],
    ["setLastActivity", () => preferencesStore.setLastActivity("month"), { lastActivity: "month" }],
  ])("%s stores the record without touching the page", (_name, run, change) => {
    applyStoredPreferences();
    run();
    expect(storedRecord()).toStrictEqual({ ...kDefaultPreferences, ...change });
    expect(root().hasAttribute("data-font-size")).toBe(true);
  });

  it("keeps the change in memory when storage refuses it", () => {
    applyStoredPreferences();
    vi.spyOn(Storage.prototype, "setItem").mockImplementation(() => {
      throw new DOMException("full", "QuotaExceededError");
    });
    preferencesStore.setSortBy("created");
    expect(preferencesStore.preferences.get().sortBy).toBe("created");
    expect(localStorage.getItem("quenlow-preferences")).toBeNull();
  });
});
