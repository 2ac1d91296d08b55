// The numbers of the context-window indicator: the shown percentage, whether the context is
// short, the detail text and compact token counts.
import type { ContextUsageRecord } from "../chat/state";

export const kShortContextPercent = 20;

// `percent` rounded and kept within 0..100; 0 without a usage record.
export function shownPercent(usage: ContextUsageRecord | null | undefined): number {
  if (!usage || typeof usage.percent !== "number" || !Number.isFinite(usage.percent)) return 0;
  return Math.min(100, Math.max(0, Math.round(usage.percent)));
}

export function isShortContext(percent: number): boolean {
  return percent > 0 && percent <= kShortContextPercent;
}

// "1.2M", "128.0k", "999"; "0" for anything that is no finite number.
export function formatCompactCount(n: number): string {
  if (typeof n !== "number" || !Number.isFinite(n)) return "0";
  if (n >= 1_000_000) return `${(n / 1_000_000).toFixed(1)}M`;
  if (n >= 1000) return `${(n / 1000).toFixed(1)}k`;
  return String(Math.round(n));
}

// "used / window (P%)", or "P%" without a window, or "" without a usage record.
export function detailText(usage: ContextUsageRecord | null | undefined): string {
  if (!usage) return "";
  const percent = shownPercent(usage);
  const window = usage.window_tokens;
  if (typeof window !== "number" || !(window > 0)) return `${percent}%`;
  const used = usage.total_tokens > 0 ? usage.total_tokens : Math.round((window * percent) / 100);
  return `${formatCompactCount(used)} / ${formatCompactCount(window)} (${percent}%)`;
}

export interface CategoryShare {
  name: string;
  color: string;
  share: number;
  title: string;
}

// Each category's share of the summed tokens, in the given order; none when the sum is 0.
export function categoryShares(categories: ContextUsageRecord["categories"]): CategoryShare[] {
  const list = Array.isArray(categories) ? categories : [];
  const tokensOf = (tokens: unknown) => (typeof tokens === "number" && tokens > 0 ? tokens : 0);
  const sum = list.reduce((total, c) => total + tokensOf(c.tokens), 0);
  if (!(sum > 0)) return [];
  return list.map((c) => {
    const share = tokensOf(c.tokens) / sum;
    return { name: c.name, color: c.color, share, title: `${c.name} ${(share * 100).toFixed(1)}%` };
  });
}

// The compaction button's label (and its area's title), and whether it is disabled.
export function compactButtonState(
  streaming: boolean,
  compacting: boolean,
  percent: number,
): { label: string; title: string | undefined; disabled: boolean } {
  if (streaming)
    return { label: "对话进行中，暂时无法压缩", title: "对话进行中，暂时无法压缩", disabled: true };
  if (compacting) return { label: "压缩中…", title: "压缩中…", disabled: true };
  if (isShortContext(percent)) {
    return { label: "当前上下文较短，无需压缩", title: "当前上下文较短，无需压缩", disabled: true };
  }
  return { label: "压缩上下文", title: undefined, disabled: false };
}
