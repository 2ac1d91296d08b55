// The file tree's rules: which entries the name filter keeps and the count of the root's files.
import type { DirEntryInfo } from "../../../api/contract.gen";

export type DirEntry = Pick<DirEntryInfo, "name" | "path" | "is_dir" | "size">;

// The filter text as compared: trimmed and lower-cased.
export const filterKey = (query: string) => query.trim().toLowerCase();

// Folders always stay, so matches inside them can still be reached.
export function entryShown(entry: DirEntry, key: string): boolean {
  return key === "" || entry.is_dir || entry.name.toLowerCase().includes(key);
}

// "文件 {shown} / {total}" over the root level's files only.
export function countLine(rootEntries: readonly DirEntry[], key: string): string {
  const files = rootEntries.filter((entry) => !entry.is_dir);
  const shown = files.filter((entry) => entryShown(entry, key)).length;
  return `文件 ${shown} / ${files.length}`;
}

// The indentation of a row at `depth` (root rows are at 0).
export const rowIndent = (depth: number) => 10 + depth * 16;
