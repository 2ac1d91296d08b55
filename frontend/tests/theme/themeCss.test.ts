// The style sheet's theme blocks: which custom properties each defines.
import { describe, expect, it } from "vitest";
import { block, css, ownBlock } from "./themeSheet";

const base = block(":root");
const kStatus = ["error", "info", "success", "warning"].flatMap((s) =>
  ["", "-hover", "-bg", "-border"].map((x) => `--color-${s}${x}`),
);
const kThemeable = [
  ...["", "-hover", "-active", "-bg", "-bg-hover", "-border", "-border-hover", "-text", "-text-hover"].map(
    (x) => `--color-primary${x}`,
  ),
  ...["", "-secondary", "-tertiary", "-quaternary", "-on-primary", "-base"].map((x) => `--color-text${x}`),
  ...["", "-secondary", "-tertiary"].map((x) => `--color-border${x}`),
  ...["", "-secondary", "-tertiary", "-quaternary", "-disable"].map((x) => `--color-fill${x}`),
  ...["container", "elevated", "layout", "spotlight", "base", "mask", "highlight", "highlight-hover"].map(
    (x) => `--color-bg-${x}`,
  ),
  "--color-link",
  ...kStatus,
];
const kAccents = [
  ...["pink", "purple", "yellow", "orange", "teal", "blue", "mauve", "slate", "lavender", "sage"].flatMap(
    (a) => [`--color-${a}`, `--color-${a}-bg`],
  ),
  "--color-sage-hover",
];
const kLightStyleThemes = ["style-pink", "style-green", "style-parchment"];
const kDarkStyleThemes = ["style-purple", "style-blue"];

const names = (m: Map<string, string>) => [...m.keys()].filter((k) => k.startsWith("--")).sort();

describe("theme style sheet", () => {
  it("defines the whole base set", () => {
    const expected = [
      ...kThemeable,
      ...kAccents,
      ...["2xs", "xs", "sm", "md", "lg", "xl", "2xl", "3xl", "scrim"].map((s) => `--color-shadow-${s}`),
      "--font-ui",
      "--font-mono",
      "--radius",
      "--sidebar-width",
      "--agents-layout-bg",
      "--agents-content-area-bg",
      "--agents-content-area-gap",
      "--agents-content-area-radius",
      "--settings-nav-row-selected-bg",
    ];
    for (const name of expected) expect(base.has(name), name).toBe(true);
    expect(base.get("--radius")).toBe("0.5rem");
    expect(base.get("--sidebar-width")).toBe("240px");
  });

  it("dark overrides every colour family with the accents, nothing else", () => {
    const dark = block(':root[data-theme="dark"]');
    expect(names(dark)).toStrictEqual([...kThemeable, ...kAccents].sort());
    expect(dark.get("color-scheme")).toBe("dark");
  });

  // The light style themes take the base set's status colours; their blocks hold only what differs.
  it.each(kLightStyleThemes)("%s overrides the 48 themeable properties but the status ones", (theme) => {
    const props = block(`:root[data-theme="${theme}"]`);
    expect(names(props)).toStrictEqual(kThemeable.filter((name) => !kStatus.includes(name)).sort());
    const resolved = new Map([...base, ...props]);
    for (const status of kStatus) expect(resolved.get(status), status).toBe(base.get(status));
    expect(kThemeable).toHaveLength(48);
  });

  it("defines the dark schemes' status colours and accents once, in a block the dark themes share", () => {
    const shared = [...kStatus, ...kAccents];
    for (const theme of ["dark", ...kDarkStyleThemes]) {
      const own = names(ownBlock(`:root[data-theme="${theme}"]`));
      expect(
        own.filter((name) => shared.includes(name)),
        theme,
      ).toStrictEqual([]);
    }
    const declaring = css.match(/--color-error-border:/g) ?? [];
    expect(declaring).toHaveLength(2);
  });

  // Text on a light accent background of the base set would be light on light in a dark scheme.
  it.each(kDarkStyleThemes)(
    "%s overrides the 48 themeable properties and takes the dark accents",
    (theme) => {
      const props = block(`:root[data-theme="${theme}"]`);
      const dark = block(':root[data-theme="dark"]');
      expect(names(props)).toStrictEqual([...kThemeable, ...kAccents].sort());
      for (const accent of kAccents) expect(props.get(accent), accent).toBe(dark.get(accent));
    },
  );

  it.each([
    [":root", "#fdba74", "#141414", "#fff", "#fdfdfd", "light"],
    [':root[data-theme="dark"]', "#fb923c", "#faf9f5", "#0d0d0d", "#050505", "dark"],
    [':root[data-theme="style-pink"]', "#ec4899", "#831850", "#fff", "#fff5f7", "light"],
    [':root[data-theme="style-purple"]', "#a855f7", "#f5f3ff", "#0b0b18", "#0d0a1f", "dark"],
    [':root[data-theme="style-blue"]', "#3b82f6", "#f0f9ff", "#020617", "#0c1628", "dark"],
    [':root[data-theme="style-green"]', "#10b981", "#064e3b", "#fff", "#f0fdf9", "light"],
    [':root[data-theme="style-parchment"]', "#92400e", "#431407", "#fffcf5", "#fffef6", "light"],
  ])(
    "%s has primary %s, text %s, container %s, layout %s",
    (selector, primary, text, container, layout, scheme) => {
      const props = block(selector);
      expect([
        props.get("--color-primary"),
        props.get("--color-text"),
        props.get("--color-bg-container"),
        props.get("--color-bg-layout"),
        props.get("color-scheme"),
      ]).toStrictEqual([primary, text, container, layout, scheme]);
    },
  );

  it.each([
    [":root", "--chat-text-size", "15px"],
    [":root", "--chat-text-leading", "28px"],
    [':root[data-font-size="small"]', "--chat-text-size", "13px"],
    [':root[data-font-size="small"]', "--chat-text-leading", "24px"],
    [':root[data-font-size="large"]', "--chat-text-size", "16px"],
    [':root[data-font-size="large"]', "--chat-text-leading", "30px"],
    [":root", "--chat-column-width", "780px"],
    [":root", "--chat-composer-width", "796px"],
    [':root[data-chat-width="wide"]', "--chat-column-width", "980px"],
    [':root[data-chat-width="wide"]', "--chat-composer-width", "996px"],
  ])("%s sets %s to %s", (selector, name, value) => {
    expect(block(selector).get(name)).toBe(value);
  });

  it("has no block for the medium text size", () => {
    expect(css).not.toContain('data-font-size="medium"');
    expect(block(':root[data-font-style="serif"]').get("--font-ui")).toMatch(/serif$/);
  });
});
