// The sidebar's sections, filter and sort.
import { describe, expect, it } from "vitest";
import {
  chatSections,
  filterByActivity,
  groupNamesInUse,
  kDayMs,
  sortChatList,
  timeOf,
} from "../../src/sidebar/chatSections";
import { chatRecord, dbTime } from "../chat/fixtures/chats";

const now = Date.UTC(2026, 2, 10, 12, 0, 0);
const hoursAgo = (h: number) => dbTime(now - h * 3_600_000);
const all = { sortBy: "recency", lastActivity: "all" } as const;
const titles = (view: ReturnType<typeof chatSections>) =>
  view.sections.map((s) => [s.title, s.chats.map((c) => c.id)]);

describe("times", () => {
  it("a database time text is UTC; a missing or unreadable one counts as 0", () => {
    expect(timeOf("2026-03-10 12:00:00")).toBe(now);
    expect(timeOf(null)).toBe(0);
    expect(timeOf("yesterday")).toBe(0);
  });
});

describe("activity filter", () => {
  const chats = [
    chatRecord("fresh", { updated_at: hoursAgo(1) }),
    chatRecord("day", { updated_at: hoursAgo(25) }),
    chatRecord("week", { updated_at: hoursAgo(24 * 8) }),
    chatRecord("old", { updated_at: hoursAgo(24 * 40) }),
  ];
  it.each([
    ["all", ["fresh", "day", "week", "old"]],
    ["today", ["fresh"]],
    ["week", ["fresh", "day"]],
    ["month", ["fresh", "day", "week"]],
  ] as const)("%s keeps %j", (activity, kept) => {
    expect(filterByActivity(chats, activity, now).map((c) => c.id)).toEqual(kept);
  });

  it("a chat updated exactly a day ago is not of today", () => {
    expect(filterByActivity([chatRecord("x", { updated_at: dbTime(now - kDayMs) })], "today", now)).toEqual(
      [],
    );
  });
});

describe("sort", () => {
  const chats = [
    chatRecord("b", { title: "北京", created_at: "2026-01-02 00:00:00", updated_at: "2026-03-01 00:00:00" }),
    chatRecord("a", { title: "安排", created_at: "2026-01-03 00:00:00", updated_at: "2026-03-03 00:00:00" }),
    chatRecord("z", { title: "总结", created_at: "2026-01-01 00:00:00", updated_at: "2026-03-02 00:00:00" }),
  ];
  it.each([
    ["name", ["a", "b", "z"]],
    ["created", ["z", "b", "a"]],
    ["recency", ["a", "z", "b"]],
  ] as const)("by %s", (sortBy, order) => {
    expect(sortChatList(chats, sortBy).map((c) => c.id)).toEqual(order);
  });
});

describe("sections", () => {
  it("pinned, task groups, user groups, today and earlier, in this order", () => {
    const chats = [
      chatRecord("p", { pinned: true, updated_at: hoursAgo(2) }),
      chatRecord("t1", { task_id: "task-1", updated_at: hoursAgo(3) }),
      chatRecord("g", { group_name: "工作", updated_at: hoursAgo(4) }),
      chatRecord("new", { updated_at: hoursAgo(5) }),
      chatRecord("old", { updated_at: hoursAgo(30) }),
    ];
    const view = chatSections(chats, all, [{ id: "task-1", name: "日报" }], now);
    expect(view.empty).toBe(false);
    expect(titles(view)).toEqual([
      ["置顶", ["p"]],
      ["日报 · 1", ["t1"]],
      ["工作", ["g"]],
      ["今天", ["new"]],
      ["更早", ["old"]],
    ]);
  });

  it("today hides a chat of 25 hours but its task group keeps it", () => {
    const chats = [chatRecord("t", { task_id: "task-1", updated_at: hoursAgo(25) })];
    const view = chatSections(chats, { sortBy: "recency", lastActivity: "today" }, [], now);
    expect(view.empty).toBe(true);
    expect(titles(view)).toEqual([["定时任务 · 1", ["t"]]]);
  });

  it("created order puts the oldest first in every section that follows the sort", () => {
    const chats = [
      chatRecord("young", { pinned: true, created_at: "2026-03-02 00:00:00" }),
      chatRecord("elder", { pinned: true, created_at: "2026-03-01 00:00:00" }),
    ];
    expect(titles(chatSections(chats, { sortBy: "created", lastActivity: "all" }, [], now))).toEqual([
      ["置顶", ["elder", "young"]],
    ]);
  });

  it("a pinned chat with a group is listed under 置顶 and its group shows an empty header", () => {
    const chats = [chatRecord("p", { pinned: true, group_name: "项目" })];
    expect(titles(chatSections(chats, all, [], now))).toEqual([
      ["置顶", ["p"]],
      ["项目", []],
    ]);
  });

  it("task groups: by name with Chinese collation, chats by update text, newest first", () => {
    const chats = [
      chatRecord("b1", { task_id: "b", updated_at: "2026-03-01 00:00:00" }),
      chatRecord("a1", { task_id: "a", updated_at: "2026-03-01 00:00:00" }),
      chatRecord("b2", { task_id: "b", updated_at: "2026-03-02 00:00:00" }),
    ];
    const tasks = [
      { id: "a", name: "周报" },
      { id: "b", name: "晨会" },
    ];
    expect(titles(chatSections(chats, all, tasks, now))).toEqual([
      ["晨会 · 2", ["b2", "b1"]],
      ["周报 · 1", ["a1"]],
    ]);
  });

  it("an empty list shows the notice and no section", () => {
    expect(chatSections([], all, [], now)).toEqual({ empty: true, sections: [] });
  });

  it("groups in use come in order of first appearance", () => {
    const chats = [
      chatRecord("1", { group_name: "乙" }),
      chatRecord("2", { group_name: "甲" }),
      chatRecord("3", { group_name: "乙" }),
      chatRecord("4", { group_name: "" }),
    ];
    expect(groupNamesInUse(chats)).toEqual(["乙", "甲"]);
  });
});
