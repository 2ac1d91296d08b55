// The memory trend: a line and area drawn in SVG over the chosen range, with its header and the
// range buttons.
import { useId, useMemo } from "react";
import type { ActivityDay } from "../../../../api/contract.gen";
import { chartGeometry, kChartHeight, kChartWidth, trendPoints, type TrendRange } from "./trend";

const kRanges: readonly { key: TrendRange; label: string }[] = [
  { key: "day", label: "天" },
  { key: "week", label: "周" },
  { key: "month", label: "月" },
];

export interface TrendChartProps {
  trend: readonly ActivityDay[];
  range: TrendRange;
  onRange: (range: TrendRange) => void;
}

export function TrendChart({ trend, range, onRange }: TrendChartProps) {
  const points = useMemo(() => trendPoints(trend, range), [trend, range]);
  const chart = useMemo(() => chartGeometry(points), [points]);
  const gradient = `q-trend-fill-${useId().replace(/:/g, "")}`;
  return (
    <div className="q-trend">
      <div className="q-trend-head">
        <span className="q-trend-title">记忆趋势</span>
        <span className="q-trend-total">{chart.total > 0 ? `共 ${chart.total} 条` : "暂无数据"}</span>
        <div className="q-segmented q-trend-ranges" role="group" aria-label="趋势范围">
          {kRanges.map((r) => (
            <button
              key={r.key}
              type="button"
              className="q-segmented-item q-trend-range"
              aria-pressed={range === r.key}
              onClick={() => onRange(r.key)}
            >
              {r.label}
            </button>
          ))}
        </div>
      </div>
      {points.length === 0 ? (
        <p className="q-trend-empty">暂无数据，反思后自动生成趋势</p>
      ) : (
        <svg
          className="q-trend-chart"
          viewBox={`0 0 ${kChartWidth} ${kChartHeight}`}
          role="img"
          aria-label="记忆趋势图"
        >
          <defs>
            <linearGradient id={gradient} x1="0" y1="0" x2="0" y2="1">
              <stop offset="0%" stopColor="var(--color-primary)" stopOpacity={0.22} />
              <stop offset="100%" stopColor="var(--color-primary)" stopOpacity={0.02} />
            </linearGradient>
          </defs>
          {chart.area !== "" && <path d={chart.area} fill={`url(#${gradient})`} />}
          <path
            d={chart.line}
            fill="none"
            stroke="var(--color-primary)"
            strokeWidth={1.5}
            strokeLinejoin="round"
            strokeLinecap="round"
          />
          {chart.dots.map((dot, i) => (
            <circle key={i} cx={dot.x} cy={dot.y} r={2.5} fill="var(--color-primary)">
              <title>{dot.title}</title>
            </circle>
          ))}
          {chart.labels.map((label, i) => (
            <text
              key={i}
              x={label.x}
              y={label.y}
              textAnchor="middle"
              fontSize={9}
              fill="var(--color-text-tertiary)"
            >
              {label.text}
            </text>
          ))}
        </svg>
      )}
    </div>
  );
}
