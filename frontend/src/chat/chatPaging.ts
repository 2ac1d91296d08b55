// The rules of reading a chat in pages from its end: a chat opens with its last rows, and the
// rows above them come a page at a time as the reader nears the top (or all at once for a reader
// that needs the whole conversation).
import type { Message } from "../api/contract.gen";

// A stored row as the chat store reads it.
export type StoredRow = Pick<Message, "message_id" | "role" | "parts" | "created_at" | "sequence">;

// Rows in one page: more than a screen shows, few enough to answer at once.
export const kPageRows = 50;

// The reader is this many view heights from the top or nearer: the next page is read.
export const kLoadAheadViews = 2;

// The arguments of one read: the last `limit` rows below `before` (below none: the chat's end);
// with no limit (null) every row below `before`.
export function pageArgs(
  chatId: string,
  before: number | null,
  limit: number | null = kPageRows,
): { id: string; limit?: number; beforeSequence?: number } {
  const args: { id: string; limit?: number; beforeSequence?: number } = { id: chatId };
  if (limit !== null) args.limit = limit;
  if (before !== null) args.beforeSequence = before;
  return args;
}

// The rows of an answer to a read below `before` (none: the chat's end) that do lie below it: a
// row at or above it is one the page has read already, whatever the back end answered.
export function rowsBelow<R extends StoredRow>(rows: R[], before: number | null): R[] {
  if (before === null) return rows;
  return rows.filter((row) => typeof row.sequence !== "number" || row.sequence < before);
}

// Where the rows above an answered read begin: the sequence the next page reads below, or null
// when the read reached the chat's first row (fewer rows than asked, a read with no limit, or
// rows without a sequence to read below).
export function nextBefore(rows: readonly StoredRow[], limit: number | null): number | null {
  if (limit === null || rows.length < limit) return null;
  const first = rows[0]?.sequence;
  return typeof first === "number" ? first : null;
}

// Whether a read of the chat's end has come down to rows the page already holds: its first row
// is at or below the newest sequence held (none held: never).
export function reachesHeld(rows: readonly StoredRow[], newestHeld: number | null): boolean {
  const first = rows[0]?.sequence;
  return newestHeld !== null && typeof first === "number" && first <= newestHeld;
}

// Whether a view scrolled to `scrollTop` wants the rows above it: the reader is near the top,
// or the rows do not fill the view (nothing to scroll, so no wheel would ever get there).
export function wantsRowsAbove(view: {
  scrollTop: number;
  clientHeight: number;
  scrollHeight: number;
}): boolean {
  if (view.clientHeight <= 0) return false;
  if (view.scrollHeight <= view.clientHeight) return true;
  return view.scrollTop <= view.clientHeight * kLoadAheadViews;
}
