// The rows a result table shows: filtered by a text, sorted by one column.
export type SortDirection = "asc" | "desc";

const collator = new Intl.Collator("zh-CN");

const asNumber = (text: string): number | null => {
  if (text.trim() === "") return null;
  const n = Number(text);
  return Number.isFinite(n) ? n : null;
};

// Numbers by their difference when both cells are numbers, else texts in Chinese order.
export function compareCells(a: string | undefined, b: string | undefined): number {
  const left = a ?? "";
  const right = b ?? "";
  const x = asNumber(left);
  const y = asNumber(right);
  if (x !== null && y !== null) return x - y;
  return collator.compare(left, right);
}

// The rows with a cell that contains the filter (trimmed, any case); all rows for no filter.
export function filterRows(rows: readonly string[][], filter: string): string[][] {
  const needle = filter.trim().toLowerCase();
  if (needle === "") return [...rows];
  return rows.filter((row) => row.some((cell) => cell.toLowerCase().includes(needle)));
}

export function sortRows(
  rows: readonly string[][],
  column: number | null,
  direction: SortDirection,
): string[][] {
  if (column === null) return [...rows];
  const sign = direction === "asc" ? 1 : -1;
  return [...rows].sort((a, b) => sign * compareCells(a[column], b[column]));
}
