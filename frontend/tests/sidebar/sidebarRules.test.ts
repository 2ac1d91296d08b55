// The sidebar's pure rules and its menus' flyout tables: which pages keep "更多" open, and the
// rows of the list-options and preferences menus in their order with their current values.
import { describe, expect, it } from "vitest";
import { kMoreLinks, moreForcedAt } from "../../src/sidebar/sidebarRules";
import { kThemeEntries, listOptionRows, preferenceRows } from "../../src/sidebar/SidebarMenus";
import { kDefaultFontStyleMenuLabel, kDefaultPreferences } from "../../src/theme/preferences";

describe("moreForcedAt", () => {
  it.each<[string, boolean]>([
    ["/workflow", true],
    ["/schedule", true],
    ["/mcp", true],
    ["/workflow/abc", true],
    ["/app", false],
    ["/settings", false],
    ["/skills", false],
  ])("%s keeps the links open: %s", (path, forced) => {
    expect(moreForcedAt(path)).toBe(forced);
  });

  it("lists the three links in order", () => {
    expect(kMoreLinks.map((link) => link.label)).toStrictEqual(["可视化工作流", "定时任务", "MCP 市场"]);
  });
});

describe("the flyout tables", () => {
  it("the list options: group, sort and activity with their values", () => {
    const prefs = { ...kDefaultPreferences, sortBy: "name" as const, lastActivity: "week" as const };
    expect(listOptionRows(prefs).map((row) => [row.label, row.value])).toStrictEqual([
      ["分组方式", "date"],
      ["排序方式", "name"],
      ["最近活动", "week"],
    ]);
  });

  it("the preferences: language, theme, font, size and width; the font's value label is the plain one", () => {
    const rows = preferenceRows({ ...kDefaultPreferences, fontSize: "large" }, "style-blue", "en");
    expect(rows.map((row) => [row.label, row.value])).toStrictEqual([
      ["语言", "en"],
      ["主题", "style-blue"],
      ["字体设置", "default"],
      ["字号大小", "large"],
      ["对话宽度", "default"],
    ]);
    const font = rows.find((row) => row.name === "font")!;
    expect(font.valueLabel).toBe("默认");
    expect(font.entries[0]!.label).toBe(kDefaultFontStyleMenuLabel);
    expect(rows.find((row) => row.name === "theme")!.entries).toBe(kThemeEntries);
  });
});
