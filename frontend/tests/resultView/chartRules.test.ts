// The chart, table and issue rules of a result view.
import { describe, expect, it } from "vitest";
import { barWidths, lineGeometry, pieSegments } from "../../src/resultView/chartGeometry";
import { issueFixPrompt } from "../../src/resultView/issueFixPrompt";
import type { ChartItem } from "../../src/resultView/resultDocument";
import { compareCells, filterRows, sortRows } from "../../src/resultView/tableRows";

const items = (...values: number[]): ChartItem[] =>
  values.map((value, i) => ({ label: `项${i}`, value, written: String(value) }));

describe("pieSegments", () => {
  it("splits the ring by each item's share, each segment starting where the last ended", () => {
    const { total, segments } = pieSegments(items(1, 3));
    expect(total).toBe(4);
    expect(segments.map((s) => [s.percent, s.dashArray, s.dashOffset, s.color])).toEqual([
      [25, `${0.25 * 213.6 - 1.5} 213.6`, 0, "var(--color-info)"],
      [75, `${0.75 * 213.6 - 1.5} 213.6`, -0.25 * 213.6, "var(--color-purple)"],
    ]);
  });

  it.each([
    ["all zero", [0, 0]],
    ["all negative", [-2, -5]],
    ["nothing", []],
  ])("%s gives total 0 and shares of 0", (_name, values) => {
    const { total, segments } = pieSegments(items(...values));
    expect(total).toBe(0);
    expect(segments.every((s) => s.percent === 0 && s.value === 0)).toBe(true);
  });

  it("counts a negative item as 0 beside positive ones and never draws below 0", () => {
    const { total, segments } = pieSegments(items(-4, 100, 0.1));
    expect(total).toBe(100.1);
    expect(segments[0]!.dashArray).toBe("0 213.6");
    expect(segments[0]!.value).toBe(0);
    expect(segments[2]!.dashArray).toBe("0 213.6");
  });

  it("takes palette colours by position modulo 6", () => {
    expect(pieSegments(items(1, 1, 1, 1, 1, 1, 1)).segments[6]!.color).toBe("var(--color-info)");
  });
});

describe("barWidths", () => {
  it.each([
    ["against the largest", [5, 10], [50, 100]],
    ["a zero bar is still 1.5 wide", [0, 4], [1.5, 100]],
    ["values under 1 measure against 1", [0.5], [50]],
    ["negative values are 1.5 wide", [-3], [1.5]],
    ["no bars", [], []],
  ])("%s", (_name, values, widths) => {
    expect(barWidths(items(...values))).toEqual(widths);
  });
});

describe("lineGeometry", () => {
  it("puts the points of a single category at x 251", () => {
    const { series, categories } = lineGeometry(["一月"], [{ name: "a", values: [1] }]);
    expect(categories).toEqual([{ x: 251, label: "一月" }]);
    expect(series[0]!.points).toEqual([{ x: 251, y: 12, value: 1 }]);
  });

  it("spreads categories over the width and scales values between low and high", () => {
    const { series, grid } = lineGeometry(["a", "b", "c"], [{ name: "s", values: [-10, 0, 20] }]);
    expect(series[0]!.points.map((p) => [p.x, p.y])).toEqual([
      [34, 174],
      [251, 12 + (1 - 10 / 30) * 162],
      [468, 12],
    ]);
    expect(grid).toEqual([
      { y: 12, label: "20" },
      { y: 66, label: "10" },
      { y: 120, label: "0" },
      { y: 174, label: "-10" },
    ]);
  });

  it("uses high 1 and low 0 for no values, with grid labels of at most two decimals", () => {
    const { grid, series } = lineGeometry([], []);
    expect(grid.map((g) => g.label)).toEqual(["1", "0.67", "0.33", "0"]);
    expect(series).toEqual([]);
  });

  it("cuts category labels to eight characters", () => {
    const { categories } = lineGeometry(["一二三四五六七八九", "12345678"], []);
    expect(categories.map((c) => c.label)).toEqual(["一二三四五六七八…", "12345678"]);
  });

  it("handles a long series without running out of stack", () => {
    const values = Array.from({ length: 300_000 }, (_, i) => i);
    const { grid } = lineGeometry(["a", "b"], [{ name: "big", values }]);
    expect(grid[0]!.label).toBe("299999");
  });
});

describe("table rows", () => {
  const rows = [
    ["10", "北京", "b"],
    ["9", "上海"],
    ["x", "Apple"],
    ["", "apple pie"],
  ];

  it.each<[string, string | undefined, string | undefined, "<" | ">" | "="]>([
    ["numbers by value: 9 before 10", "9", "10", "<"],
    ["decimals and signs", "-1.5", "0.2", "<"],
    ["equal numbers", "3", "3.0", "="],
    ["a text against a number compares as text", "abc", "10", ">"],
    ["empty against a number compares as text", "", "1", "<"],
    ["a missing cell counts as empty", undefined, "a", "<"],
  ])("%s", (_name, a, b, order) => {
    const result = Math.sign(compareCells(a, b));
    expect(result).toBe(order === "<" ? -1 : order === ">" ? 1 : 0);
  });

  it("sorts by a column ascending and descending, leaving the rows alone without one", () => {
    expect(sortRows(rows.slice(0, 2), 0, "asc").map((r) => r[0])).toEqual(["9", "10"]);
    expect(sortRows(rows.slice(0, 2), 0, "desc").map((r) => r[0])).toEqual(["10", "9"]);
    expect(sortRows(rows, null, "desc")).toEqual(rows);
    expect(sortRows(rows, 2, "asc")[0]).toEqual(["9", "上海"]);
  });

  it.each([
    ["empty filter keeps all", "", 4],
    ["blanks only keep all", "   ", 4],
    ["any case, trimmed", "  APPLE ", 2],
    ["in any cell", "北京", 1],
    ["no match", "深圳", 0],
  ])("%s", (_name, filter, count) => {
    expect(filterRows(rows, filter)).toHaveLength(count);
  });
});

describe("issueFixPrompt", () => {
  it("writes every line the issue has", () => {
    expect(
      issueFixPrompt({
        priority: "P0",
        title: "空指针",
        file: "src/a.ts",
        evidence: "第 3 行",
        impact: "崩溃",
        fix: "判空",
      }),
    ).toBe(
      "请修复以下问题：\n文件：src/a.ts\n优先级：P0\n问题：空指针\n证据：第 3 行\n影响：崩溃\n修复方式：判空",
    );
  });

  it("gives a missing priority as P3 and leaves out absent lines", () => {
    expect(issueFixPrompt({ title: "慢查询" })).toBe("请修复以下问题：\n优先级：P3\n问题：慢查询");
  });
});
