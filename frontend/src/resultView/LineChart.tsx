// Series over categories with grid lines, dots and a legend of the series.
import { kLineBounds, kLineHeight, kLineWidth, lineGeometry } from "./chartGeometry";
import type { Series } from "./resultDocument";

export function LineChart({
  categories,
  series,
}: {
  categories: readonly string[];
  series: readonly Series[];
}) {
  const chart = lineGeometry(categories, series);
  return (
    <div className="q-result-line">
      <svg viewBox={`0 0 ${kLineWidth} ${kLineHeight}`} className="q-result-line-svg" role="img">
        {chart.grid.map((g, i) => (
          <g key={i}>
            <line
              x1={kLineBounds.left}
              x2={kLineBounds.right}
              y1={g.y}
              y2={g.y}
              stroke="var(--color-border-secondary)"
            />
            <text x={28} y={g.y + 3} textAnchor="end" fontSize={9} fill="var(--color-text-tertiary)">
              {g.label}
            </text>
          </g>
        ))}
        {chart.categories.map((c, i) => (
          <text key={i} x={c.x} y={192} textAnchor="middle" fontSize={9} fill="var(--color-text-tertiary)">
            {c.label}
          </text>
        ))}
        {chart.series.map((s, i) => (
          <g key={i}>
            <polyline
              points={s.points.map((p) => `${p.x},${p.y}`).join(" ")}
              fill="none"
              stroke={s.color}
              strokeWidth={2}
              strokeLinejoin="round"
              strokeLinecap="round"
            />
            {s.points.map((p, j) => (
              <circle key={j} cx={p.x} cy={p.y} r={3} fill={s.color}>
                <title>{`${s.name}: ${p.value}`}</title>
              </circle>
            ))}
          </g>
        ))}
      </svg>
      <ul className="q-result-legend q-result-legend-row">
        {chart.series.map((s, i) => (
          <li key={i}>
            <span className="q-result-dot" style={{ background: s.color }} />
            <span className="q-result-legend-label">{s.name}</span>
          </li>
        ))}
      </ul>
    </div>
  );
}
