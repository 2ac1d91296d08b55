import { describe, expect, it, vi } from "vitest";
import { applyTheme, kThemes, readStoredTheme, watchSystemTheme, type ThemeId } from "../../src/theme/themes";
import { fakeColorScheme } from "../fakes/mediaQuery";

const root = () => document.documentElement;
const look = () => [root().getAttribute("data-theme"), root().style.colorScheme];

describe("stored theme", () => {
  it.each(kThemes.map((t) => [t.id, t.id]))("%j reads as itself", (stored, expected) => {
    localStorage.setItem("quenlow-theme", stored);
    expect(readStoredTheme()).toBe(expected);
  });

  it.each([["blue"], [""], ["Dark"], ["style-red"]])("%j reads as system", (stored) => {
    localStorage.setItem("quenlow-theme", stored);
    expect(readStoredTheme()).toBe("system");
  });

  it("reads as system when absent or unreadable", () => {
    expect(readStoredTheme()).toBe("system");
    localStorage.setItem("quenlow-theme", "dark");
    vi.spyOn(Storage.prototype, "getItem").mockImplementation(() => {
      throw new DOMException("denied", "SecurityError");
    });
    expect(readStoredTheme()).toBe("system");
  });
});

describe("applying a theme", () => {
  const kRows: [ThemeId, boolean, string, string][] = [
    ["light", true, "light", "light"],
    ["dark", false, "dark", "dark"],
    ["system", false, "light", "light"],
    ["system", true, "dark", "dark"],
    ["style-pink", true, "style-pink", "light"],
    ["style-purple", false, "style-purple", "dark"],
    ["style-blue", false, "style-blue", "dark"],
    ["style-green", true, "style-green", "light"],
    ["style-parchment", true, "style-parchment", "light"],
  ];

  it.each(kRows)("%s with a dark system %s sets %s / %s", (id, systemDark, dataTheme, scheme) => {
    fakeColorScheme(systemDark);
    applyTheme(id);
    expect(look()).toStrictEqual([dataTheme, scheme]);
  });

  it("works where the web view has no media queries", () => {
    vi.stubGlobal("matchMedia", undefined);
    applyTheme("system");
    expect(look()).toStrictEqual(["light", "light"]);
    expect(() => watchSystemTheme()()).not.toThrow();
  });
});

describe("following the system scheme", () => {
  it("switches a system theme without a reload", () => {
    const scheme = fakeColorScheme(false);
    applyTheme(readStoredTheme());
    const stop = watchSystemTheme();
    scheme.setDark(true);
    expect(look()).toStrictEqual(["dark", "dark"]);
    scheme.setDark(false);
    expect(look()).toStrictEqual(["light", "light"]);
    stop();
    expect(scheme.listenerCount()).toBe(0);
  });

  it("re-applies a chosen style theme unchanged", () => {
    const scheme = fakeColorScheme(false);
    localStorage.setItem("quenlow-theme", "style-purple");
    applyTheme(readStoredTheme());
    watchSystemTheme();
    scheme.setDark(true);
    expect(look()).toStrictEqual(["style-purple", "dark"]);
  });
});
