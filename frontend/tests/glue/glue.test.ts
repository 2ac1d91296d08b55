import { describe, expect, it } from "vitest";
import { Subscriptions, invokeMessage, settle } from "../../src/glue/subscriptions";

describe("page glue subscriptions", () => {
  it("keeps each subscription apart, even of one handler, and counts them", () => {
    const subscriptions = new Subscriptions();
    const seen: unknown[] = [];
    const handler = (payload: unknown) => seen.push(payload);
    const first = subscriptions.listen("e", handler);
    subscriptions.listen("e", handler);
    expect(subscriptions.deliver("e", 1, () => {})).toBe(2);
    first();
    expect(subscriptions.deliver("e", 2, () => {})).toBe(1);
    expect(subscriptions.deliver("other", 3, () => {})).toBe(0);
    expect(seen).toEqual([1, 1, 2]);
  });

  it("reports a failing handler and still runs the others", () => {
    const subscriptions = new Subscriptions();
    const reported: unknown[] = [];
    const seen: unknown[] = [];
    subscriptions.listen("e", () => {
      throw new Error("boom");
    });
    subscriptions.listen("e", (payload) => seen.push(payload));
    subscriptions.deliver("e", "x", (error) => reported.push(error));
    expect(seen).toEqual(["x"]);
    expect(reported).toHaveLength(1);
  });

  it("settles an answer: its value, its error text, or the fallback", () => {
    expect(settle({ id: 1, ok: null }, "bad")).toBeNull();
    expect(() => settle({ id: 1, err: "对话不存在" }, "bad")).toThrow("对话不存在");
    expect(() => settle({ id: 1 }, "bad")).toThrow("bad");
    expect(() => settle("text", "bad")).toThrow("bad");
  });

  it("writes an invoke with no keys when the arguments are left out", () => {
    expect(invokeMessage(3, "list_chats", undefined)).toBe('{"id":3,"cmd":"list_chats","args":{}}');
    expect(invokeMessage(4, "get_setting", { key: "k" })).toBe(
      '{"id":4,"cmd":"get_setting","args":{"key":"k"}}',
    );
  });
});
