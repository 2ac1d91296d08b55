import { describe, expect, it, vi } from "vitest";
import { parseDbTime } from "../../src/lib/dbTime";
import { signal } from "../../src/lib/signal";
import { readItem, removeItem, writeItem } from "../../src/lib/storage";
import { randomUuid } from "../../src/lib/uuid";

describe("database time texts", () => {
  it.each([
    ["2026-03-01 08:15:00", Date.UTC(2026, 2, 1, 8, 15, 0)],
    ["2026-03-01T08:15:00", Date.UTC(2026, 2, 1, 8, 15, 0)],
    ["2026-03-01 08:15", Date.UTC(2026, 2, 1, 8, 15, 0)],
    ["2026-03-01 08:15:00.250", Date.UTC(2026, 2, 1, 8, 15, 0, 250)],
    ["2026-03-01", Date.UTC(2026, 2, 1)],
    ["2026-03-01T08:15:00Z", Date.UTC(2026, 2, 1, 8, 15, 0)],
    ["2026-03-01T08:15:00+00:00", Date.UTC(2026, 2, 1, 8, 15, 0)],
    ["2026-03-01T16:15:00+08:00", Date.UTC(2026, 2, 1, 8, 15, 0)],
    ["2026-03-01T03:15:00-0500", Date.UTC(2026, 2, 1, 8, 15, 0)],
  ])("%s is %i", (text, expected) => {
    expect(parseDbTime(text)).toBe(expected);
  });

  it("does not depend on the machine's zone", () => {
    vi.stubEnv("TZ", "Asia/Shanghai");
    expect(parseDbTime("2026-01-01 00:00:00")).toBe(Date.UTC(2026, 0, 1));
  });

  it.each([["yesterday"], [""], ["2026-02-30 10:00:00"], ["2026-03-01 24:00:00"], ["2026-13-01"]])(
    "%j is no time",
    (text) => {
      expect(parseDbTime(text)).toBeNaN();
    },
  );

  it("reads absent values as no time", () => {
    expect(parseDbTime(null)).toBeNaN();
    expect(parseDbTime(undefined)).toBeNaN();
  });
});

describe("signal", () => {
  it("notifies its subscribers of changes only", () => {
    const s = signal(1);
    const seen: number[] = [];
    const stop = s.subscribe(() => seen.push(s.get()));
    s.set(1);
    s.set(2);
    stop();
    s.set(3);
    expect(seen).toStrictEqual([2]);
    expect(s.get()).toBe(3);
  });
});

describe("storage", () => {
  it("reads, writes and removes", () => {
    expect(writeItem("k", "v")).toBe(true);
    expect(readItem("k")).toBe("v");
    removeItem("k");
    expect(readItem("k")).toBeNull();
  });

  it("never throws when the web view refuses storage", () => {
    vi.spyOn(window, "localStorage", "get").mockImplementation(() => {
      throw new DOMException("denied", "SecurityError");
    });
    expect(readItem("k")).toBeNull();
    expect(writeItem("k", "v")).toBe(false);
    expect(() => removeItem("k")).not.toThrow();
  });
});

describe("random UUID", () => {
  const kV4 = /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/;

  it("is a version 4 UUID with or without crypto.randomUUID", () => {
    expect(randomUuid()).toMatch(kV4);
    vi.spyOn(crypto, "randomUUID").mockImplementation(() => {
      throw new TypeError("insecure context");
    });
    const ids = new Set(Array.from({ length: 50 }, () => randomUuid()));
    expect(ids.size).toBe(50);
    for (const id of ids) expect(id).toMatch(kV4);
  });
});
