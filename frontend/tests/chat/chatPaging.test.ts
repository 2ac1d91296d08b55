// The rules of reading a chat in pages from its end.
import { describe, expect, it } from "vitest";
import {
  kPageRows,
  nextBefore,
  pageArgs,
  reachesHeld,
  rowsBelow,
  wantsRowsAbove,
  type StoredRow,
} from "../../src/chat/chatPaging";

const row = (sequence: number | undefined): StoredRow =>
  ({ message_id: `m${sequence}`, role: "user", parts: "[]", created_at: "", sequence }) as StoredRow;
const rows = (...sequences: (number | undefined)[]) => sequences.map(row);
const page = (from: number, count: number) => rows(...Array.from({ length: count }, (_, i) => from + i));

describe("chat pages", () => {
  it.each([
    ["the chat's end", null, undefined, { id: "c", limit: kPageRows }],
    ["the page below a row", 120, undefined, { id: "c", limit: kPageRows, beforeSequence: 120 }],
    [
      "below the first row there is still a read",
      0,
      undefined,
      { id: "c", limit: kPageRows, beforeSequence: 0 },
    ],
    ["a page of another size", 7, 10, { id: "c", limit: 10, beforeSequence: 7 }],
  ] as const)("pageArgs reads %s", (_name, before, limit, args) => {
    expect(pageArgs("c", before, limit)).toEqual(args);
  });

  it("pageArgs with no limit reads every row below, or the whole chat", () => {
    expect(pageArgs("c", 40, null)).toEqual({ id: "c", beforeSequence: 40 });
    expect(pageArgs("c", null, null)).toEqual({ id: "c" });
  });

  it.each([
    ["a full page continues below its first row", page(150, 50), 50, 150],
    ["a full page from the first sequence may still have rows below", page(0, 50), 50, 0],
    ["rows with gaps continue below the first one answered", rows(3, 9, 40), 3, 3],
    ["a page with fewer rows than asked reached the first row", page(0, 49), 50, null],
    ["an empty page reached the first row", [], 50, null],
    ["more rows than asked (a back end that reads them all) read from their first", page(0, 120), 50, 0],
    ["a read with no limit read every row above", page(0, 900), null, null],
    ["rows without a sequence give nothing to read below", rows(undefined, undefined), 2, null],
  ] as const)("nextBefore: %s", (_name, answered, limit, before) => {
    expect(nextBefore(answered, limit)).toBe(before);
  });

  it.each([
    ["the chat's end: every row", rows(5, 9, 12), null, [5, 9, 12]],
    ["rows below the sequence asked", rows(1, 2, 3), 4, [1, 2, 3]],
    ["rows at or above it are left out", rows(1, 2, 3, 4, 7), 3, [1, 2]],
    ["an answer of rows all read already is none", page(0, 60), 0, []],
    ["rows without a sequence stay", rows(undefined, 8), 5, [undefined]],
  ] as const)("rowsBelow: %s", (_name, answered, before, kept) => {
    expect(rowsBelow([...answered], before).map((r) => r.sequence)).toEqual(kept);
  });

  it.each([
    ["nothing held", page(10, 5), null, false],
    ["a page above what is held", page(110, 5), 100, false],
    ["a page reaching the newest row held", page(100, 5), 100, true],
    ["a page below it", page(40, 5), 100, true],
    ["an empty page", [], 100, false],
  ] as const)("reachesHeld: %s", (_name, answered, newest, reached) => {
    expect(reachesHeld(answered, newest)).toBe(reached);
  });

  it.each([
    ["at the bottom of a long list", 9500, 500, 10000, false],
    ["two views from the top", 1000, 500, 10000, true],
    ["just past two views", 1001, 500, 10000, false],
    ["at the top", 0, 500, 10000, true],
    ["rows that leave room, wherever the view is", 0, 500, 400, true],
    ["rows exactly the view's height", 0, 500, 500, true],
    ["a view not laid out", 0, 0, 0, false],
  ] as const)("wantsRowsAbove: %s", (_name, scrollTop, clientHeight, scrollHeight, wanted) => {
    expect(wantsRowsAbove({ scrollTop, clientHeight, scrollHeight })).toBe(wanted);
  });
});
