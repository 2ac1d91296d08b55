// A ring chart of shares with its total in the centre and a legend beside it.
import type { ChartItem } from "./resultDocument";
import { pieSegments } from "./chartGeometry";

export function PieChart({ data }: { data: readonly ChartItem[] }) {
  const { total, segments } = pieSegments(data);
  return (
    <div className="q-result-pie">
      <svg viewBox="0 0 100 100" className="q-result-pie-ring" role="img">
        {total === 0 ? (
          <circle cx={50} cy={50} r={34} fill="none" stroke="var(--color-fill-tertiary)" strokeWidth={16} />
        ) : (
          segments.map((s, i) => (
            <circle
              key={i}
              cx={50}
              cy={50}
              r={34}
              fill="none"
              stroke={s.color}
              strokeWidth={16}
              strokeDasharray={s.dashArray}
              strokeDashoffset={s.dashOffset}
              transform="rotate(-90 50 50)"
            >
              <title>{`${s.label}: ${s.value} (${s.percent}%)`}</title>
            </circle>
          ))
        )}
        <text x={50} y={46} textAnchor="middle" fontSize={14} fontWeight={600} fill="var(--color-text)">
          {total}
        </text>
        <text x={50} y={60} textAnchor="middle" fontSize={7} fill="var(--color-text-secondary)">
          合计
        </text>
      </svg>
      <ul className="q-result-legend">
        {segments.map((s, i) => (
          <li key={i}>
            <span className="q-result-dot" style={{ background: s.color }} />
            <span className="q-result-legend-label">{s.label}</span>
            <span className="q-result-legend-value">{s.written}</span>
            <span className="q-result-legend-share">({s.percent}%)</span>
          </li>
        ))}
      </ul>
    </div>
  );
}
