// The numbers behind the pie, bar and line charts, drawn by the page in SVG.
import type { ChartItem, Series } from "./resultDocument";

export const kPalette = [
  "var(--color-info)",
  "var(--color-purple)",
  "var(--color-success)",
  "var(--color-orange)",
  "var(--color-yellow)",
  "var(--color-warning)",
];

export const paletteColor = (index: number) => kPalette[index % kPalette.length]!;

const kRingLength = 213.6;

export interface PieSegment {
  label: string;
  written: string;
  value: number;
  percent: number;
  dashArray: string;
  dashOffset: number;
  color: string;
}

// The ring's segments (none when nothing is above 0) and the total in the centre.
export function pieSegments(data: readonly ChartItem[]): { total: number; segments: PieSegment[] } {
  const total = data.reduce((sum, item) => sum + Math.max(0, item.value), 0);
  let before = 0;
  const segments = data.map((item, index) => {
    const value = Math.max(0, item.value);
    const fraction = total > 0 ? value / total : 0;
    const segment = {
      label: item.label,
      written: item.written,
      value,
      percent: Math.round(fraction * 100),
      dashArray: `${Math.max(fraction * kRingLength - 1.5, 0)} ${kRingLength}`,
      // The ring is already turned to start at the top; a further quarter would cut the segments
      // that run past the circle's end.
      dashOffset: 0 - before * kRingLength,
      color: paletteColor(index),
    };
    before += fraction;
    return segment;
  });
  return { total, segments };
}

// Each bar's width in per cent of the track; the longest is the largest value, at least 1.
export function barWidths(data: readonly ChartItem[]): number[] {
  const max = data.reduce((m, item) => Math.max(m, item.value), 1);
  return data.map((item) => Math.max((item.value / max) * 100, 1.5));
}

export const kLineWidth = 480;
export const kLineHeight = 200;
const kLeft = 34;
const kRight = 468;
const kTop = 12;
const kPlotHeight = 162;

export interface LineGeometry {
  grid: { y: number; label: string }[];
  categories: { x: number; label: string }[];
  series: { name: string; color: string; points: { x: number; y: number; value: number }[] }[];
}

// At most two decimals: a third of the range would otherwise run out of the chart.
const gridLabel = (value: number) => String(Math.round(value * 100) / 100);

const categoryLabel = (label: string) => {
  const chars = Array.from(label);
  return chars.length > 8 ? chars.slice(0, 8).join("") + "…" : label;
};

export function lineGeometry(categories: readonly string[], series: readonly Series[]): LineGeometry {
  let high = 1;
  let low = 0;
  for (const s of series)
    for (const v of s.values) {
      high = Math.max(high, v);
      low = Math.min(low, v);
    }
  const range = high - low === 0 ? 1 : high - low;
  const count = categories.length;
  const x = (i: number) => (count <= 1 ? 251 : kLeft + (i * (kRight - kLeft)) / (count - 1));
  const y = (v: number) => kTop + (1 - (v - low) / range) * kPlotHeight;
  return {
    grid: [0, 1, 2, 3].map((p) => ({
      y: kTop + (p * kPlotHeight) / 3,
      label: gridLabel(high - (p * (high - low)) / 3),
    })),
    categories: categories.map((label, i) => ({ x: x(i), label: categoryLabel(label) })),
    series: series.map((s, index) => ({
      name: s.name,
      color: paletteColor(index),
      // Points beyond the last category would fall outside the chart.
      points: (count > 0 ? s.values.slice(0, count) : s.values).map((value, i) => ({
        x: x(i),
        y: y(value),
        value,
      })),
    })),
  };
}

export const kLineBounds = { left: kLeft, right: kRight };
