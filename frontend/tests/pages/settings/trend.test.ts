// The awareness trend: the points of each range and their geometry in the 480 × 84 chart.
import { describe, expect, it } from "vitest";
import type { ActivityDay } from "../../../src/api/contract.gen";
import {
  chartGeometry,
  trendPoints,
  type TrendRange,
} from "../../../src/pages/settings/agents/awareness/trend";

// `days` days ending on 2026-03-31, oldest first, the count of each from `count`.
function trendOf(days: number, count: (i: number) => number = () => 1): ActivityDay[] {
  const end = Date.UTC(2026, 2, 31);
  return Array.from({ length: days }, (_, i) => {
    const date = new Date(end - (days - 1 - i) * 86_400_000).toISOString().slice(0, 10);
    const ago = days - 1 - i;
    return { date, date_label: ago === 0 ? "今天" : ago === 1 ? "昨天" : `${ago} 天前`, count: count(i) };
  });
}

describe("trend buckets", () => {
  it.each<[string, number, TrendRange, number, number[]]>([
    ["90 days by day", 90, "day", 7, [1, 1, 1, 1, 1, 1, 1]],
    ["90 days by week", 90, "week", 12, Array(12).fill(7)],
    ["90 days by month", 90, "month", 3, [30, 30, 30]],
    ["10 days by week: the older bucket holds 3", 10, "week", 2, [3, 7]],
    ["10 days by month", 10, "month", 1, [10]],
    ["3 days by day", 3, "day", 3, [1, 1, 1]],
    ["no days", 0, "week", 0, []],
  ])("%s", (_name, days, range, count, sums) => {
    const points = trendPoints(trendOf(days), range);
    expect(points).toHaveLength(count);
    expect(points.map((p) => p.count)).toEqual(sums);
  });

  it("labels days by their label, weeks by the first day and months by year and month", () => {
    const trend = trendOf(90);
    expect(trendPoints(trend, "day").map((p) => p.label)).toEqual([
      "6 天前",
      "5 天前",
      "4 天前",
      "3 天前",
      "2 天前",
      "昨天",
      "今天",
    ]);
    // The last week runs from 25 March to 31 March; the first of twelve from 7 January.
    const weeks = trendPoints(trend, "week");
    expect(weeks.at(-1)!.label).toBe("03/25周");
    expect(weeks[0]!.label).toBe("01/07周");
    // Months are 30-day buckets named by their first day: 1 January, 31 January and 2 March.
    expect(trendPoints(trend, "month").map((p) => p.label)).toEqual(["2026/01月", "2026/01月", "2026/03月"]);
  });

  it("a bucket starting on 2 March reads 03/02周", () => {
    const trend = trendOf(30).slice(0, 7);
    expect(trend[0]!.date).toBe("2026-03-02");
    expect(trendPoints(trend, "week").map((p) => p.label)).toEqual(["03/02周"]);
  });

  it("sums each bucket's days", () => {
    const points = trendPoints(
      trendOf(14, (i) => i),
      "week",
    );
    expect(points.map((p) => p.count)).toEqual([0 + 1 + 2 + 3 + 4 + 5 + 6, 7 + 8 + 9 + 10 + 11 + 12 + 13]);
  });
});

describe("chart geometry", () => {
  it("a single point sits at x 240 and has no filled area", () => {
    const chart = chartGeometry([{ label: "今天", count: 2 }]);
    expect(chart.dots).toEqual([{ x: 240, y: 6, title: "今天 · 2 条" }]);
    expect(chart.line).toBe("M 240.0 6.0");
    expect(chart.area).toBe("");
    expect(chart.total).toBe(2);
  });

  it("all counts 0 lie on the bottom line (y 58) and total 0", () => {
    const chart = chartGeometry(
      trendPoints(
        trendOf(7, () => 0),
        "day",
      ),
    );
    expect(chart.dots.map((d) => d.y)).toEqual(Array(7).fill(58));
    expect(chart.total).toBe(0);
  });

  it("draws the line and the area with one decimal and single spaces", () => {
    const chart = chartGeometry([
      { label: "a", count: 0 },
      { label: "b", count: 4 },
      { label: "c", count: 1 },
    ]);
    expect(chart.line).toBe("M 0.0 58.0 L 240.0 6.0 L 480.0 45.0");
    expect(chart.area).toBe("M 0.0 58.0 L 240.0 6.0 L 480.0 45.0 L 480.0 72.0 L 0.0 72.0 Z");
    expect(chart.dots.map((d) => d.title)).toEqual(["a · 0 条", "b · 4 条", "c · 1 条"]);
  });

  it.each([
    [7, [0, 1, 2, 3, 4, 5, 6]],
    [12, [0, 2, 4, 6, 8, 10]],
    [3, [0, 1, 2]],
  ])("%d points label those at multiples of the step", (count, labelled) => {
    const points = Array.from({ length: count }, (_, i) => ({ label: `p${i}`, count: i }));
    const chart = chartGeometry(points);
    expect(chart.labels.map((l) => l.text)).toEqual(labelled.map((i) => `p${i}`));
    expect(chart.labels.every((l) => l.y === 82)).toBe(true);
  });
});
