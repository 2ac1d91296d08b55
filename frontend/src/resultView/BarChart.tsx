// Horizontal bars measured against the largest value.
import { barWidths, paletteColor } from "./chartGeometry";
import type { ChartItem } from "./resultDocument";

export function BarChart({ data }: { data: readonly ChartItem[] }) {
  const widths = barWidths(data);
  return (
    <div className="q-result-bars">
      {data.map((item, i) => (
        <div key={i} className="q-result-bar-row">
          <span className="q-ellipsis q-result-bar-label" title={item.label}>
            {item.label}
          </span>
          <div className="q-result-bar-track">
            <div className="q-result-bar" style={{ width: `${widths[i]}%`, background: paletteColor(i) }} />
          </div>
          <span className="q-result-bar-value">{item.written}</span>
        </div>
      ))}
    </div>
  );
}
