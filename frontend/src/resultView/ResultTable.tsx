// A table the user filters by text and sorts by clicking a column's header.
import { useMemo, useState } from "react";
import { SearchIcon } from "../controls/icons";
import { filterRows, sortRows, type SortDirection } from "./tableRows";

export function ResultTable({ columns, rows }: { columns: readonly string[]; rows: readonly string[][] }) {
  const [filter, setFilter] = useState("");
  const [sortColumn, setSortColumn] = useState<number | null>(null);
  const [direction, setDirection] = useState<SortDirection>("asc");
  const shown = useMemo(
    () => sortRows(filterRows(rows, filter), sortColumn, direction),
    [rows, filter, sortColumn, direction],
  );
  const width = Math.max(columns.length, 1);

  const sortBy = (column: number) => {
    if (column === sortColumn) setDirection(direction === "asc" ? "desc" : "asc");
    else {
      setSortColumn(column);
      setDirection("asc");
    }
  };

  return (
    <div className="q-result-table">
      <div className="q-result-filter">
        <SearchIcon size={14} />
        <input value={filter} placeholder="筛选…" onChange={(event) => setFilter(event.target.value)} />
        {filter !== "" && (
          <button
            type="button"
            className="q-outline-button is-solid q-result-clear"
            onClick={() => setFilter("")}
          >
            清除
          </button>
        )}
      </div>
      <div className="q-result-table-scroll">
        <table>
          <thead>
            <tr>
              {columns.map((column, i) => (
                <th
                  key={i}
                  aria-sort={
                    i === sortColumn ? (direction === "asc" ? "ascending" : "descending") : undefined
                  }
                >
                  <button type="button" onClick={() => sortBy(i)}>
                    {column}
                    {i === sortColumn && (
                      <span className="q-result-sort">{direction === "asc" ? "↑" : "↓"}</span>
                    )}
                  </button>
                </th>
              ))}
            </tr>
          </thead>
          <tbody>
            {shown.length === 0 ? (
              <tr>
                <td colSpan={width} className="q-result-empty">
                  暂无数据
                </td>
              </tr>
            ) : (
              shown.map((row, r) => (
                <tr key={r}>
                  {Array.from({ length: Math.max(columns.length, row.length) }, (_, c) => (
                    <td key={c}>{row[c] ?? ""}</td>
                  ))}
                </tr>
              ))
            )}
          </tbody>
        </table>
      </div>
    </div>
  );
}
