// The awareness trend chart's rules: the points of a range built from the daily activity (oldest
// day first), and their geometry in the chart's 480 × 84 view box.
import type { ActivityDay } from "../../../../api/contract.gen";

export type TrendRange = "day" | "week" | "month";

export interface TrendPoint {
  label: string;
  count: number;
}

export const kChartWidth = 480;
export const kChartHeight = 84;
const kPlotHeight = 64;
const kPadding = 6;
const kBaseline = 72;
const kLabelY = 82;

const kBuckets: Record<Exclude<TrendRange, "day">, { count: number; days: number }> = {
  week: { count: 12, days: 7 },
  month: { count: 3, days: 30 },
};

// "2026-03-02" → "03/02周" (week) or "2026/03月" (month).
function bucketLabel(range: "week" | "month", date: string): string {
  if (range === "week") return `${date.slice(5).replace("-", "/")}周`;
  return `${date.slice(0, 7).replace("-", "/")}月`;
}

// The points of `range`, oldest first: the last seven days, or up to twelve weeks or three
// months counted back from today, the oldest bucket holding what is left.
export function trendPoints(trend: readonly ActivityDay[], range: TrendRange): TrendPoint[] {
  if (range === "day") return trend.slice(-7).map((day) => ({ label: day.date_label, count: day.count }));
  const { count, days } = kBuckets[range];
  const points: TrendPoint[] = [];
  for (let g = 0; g < count; g++) {
    const end = trend.length - days * g;
    if (end <= 0) break;
    const bucket = trend.slice(Math.max(0, end - days), end);
    points.unshift({
      label: bucketLabel(range, bucket[0]!.date),
      count: bucket.reduce((sum, day) => sum + day.count, 0),
    });
  }
  return points;
}

export interface ChartGeometry {
  total: number;
  // One per point: its place and tooltip.
  dots: { x: number; y: number; title: string }[];
  line: string;
  // Empty with fewer than two points.
  area: string;
  labels: { x: number; y: number; text: string }[];
}

const coord = (value: number) => value.toFixed(1);

export function chartGeometry(points: readonly TrendPoint[]): ChartGeometry {
  const total = points.reduce((sum, p) => sum + p.count, 0);
  const top = Math.max(1, ...points.map((p) => p.count));
  const x = (i: number) => (points.length <= 1 ? kChartWidth / 2 : (kChartWidth * i) / (points.length - 1));
  const y = (count: number) => kPlotHeight - (count / top) * 52 - kPadding;
  const dots = points.map((p, i) => ({ x: x(i), y: y(p.count), title: `${p.label} · ${p.count} 条` }));
  const line = dots.map((d, i) => `${i === 0 ? "M" : "L"} ${coord(d.x)} ${coord(d.y)}`).join(" ");
  const area =
    dots.length >= 2
      ? `${line} L ${coord(dots.at(-1)!.x)} ${coord(kBaseline)} L ${coord(dots[0]!.x)} ${coord(kBaseline)} Z`
      : "";
  const step = Math.max(1, Math.ceil(points.length / 7));
  const labels = points.flatMap((p, i) => (i % step === 0 ? [{ x: x(i), y: kLabelY, text: p.label }] : []));
  return { total, dots, line, area, labels };
}
