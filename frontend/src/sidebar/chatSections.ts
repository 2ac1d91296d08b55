// The sidebar's chat list as sections: the activity filter and the sort of the list options,
// then pinned chats, scheduled-task groups, user groups, today and earlier. Times are the
// database's UTC texts.
import type { Chat } from "../api/contract.gen";
import { parseDbTime } from "../lib/dbTime";
import type { LastActivity, SortBy } from "../theme/preferences";

export const kDayMs = 86_400_000;

const kActivityWindowMs: Readonly<Record<LastActivity, number>> = {
  all: Infinity,
  today: kDayMs,
  week: 7 * kDayMs,
  month: 30 * kDayMs,
};

export const kNoTaskName = "定时任务";

export interface TaskName {
  id: string;
  name: string;
}

export type SectionKind = "pinned" | "task" | "group" | "today" | "earlier";

export interface ChatSection {
  key: string;
  kind: SectionKind;
  title: string;
  chats: Chat[];
}

export interface ChatListView {
  // True when the filtered list is empty ("暂无任务" shows; task groups may still follow).
  empty: boolean;
  sections: ChatSection[];
}

const collator = new Intl.Collator("zh-CN");

// Milliseconds of a stored time; a missing or unreadable one counts as 0.
export function timeOf(text: string | null | undefined): number {
  const ms = parseDbTime(text);
  return Number.isNaN(ms) ? 0 : ms;
}

const groupOf = (chat: Chat): string | null =>
  typeof chat.group_name === "string" && chat.group_name !== "" ? chat.group_name : null;
const taskOf = (chat: Chat): string | null =>
  typeof chat.task_id === "string" && chat.task_id !== "" ? chat.task_id : null;

export function filterByActivity(chats: readonly Chat[], activity: LastActivity, now: number): Chat[] {
  const window = kActivityWindowMs[activity];
  if (window === Infinity) return [...chats];
  return chats.filter((chat) => now - timeOf(chat.updated_at) < window);
}

export function sortChatList(chats: readonly Chat[], sortBy: SortBy): Chat[] {
  const sorted = [...chats];
  if (sortBy === "name") sorted.sort((a, b) => collator.compare(a.title ?? "", b.title ?? ""));
  else if (sortBy === "created") sorted.sort((a, b) => timeOf(a.created_at) - timeOf(b.created_at));
  else sorted.sort((a, b) => timeOf(b.updated_at) - timeOf(a.updated_at));
  return sorted;
}

const byUpdatedTextDescending = (a: Chat, b: Chat) =>
  a.updated_at < b.updated_at ? 1 : a.updated_at > b.updated_at ? -1 : 0;

export function chatSections(
  chats: readonly Chat[],
  options: { sortBy: SortBy; lastActivity: LastActivity },
  tasks: readonly TaskName[],
  now: number,
): ChatListView {
  const filtered = sortChatList(filterByActivity(chats, options.lastActivity, now), options.sortBy);
  const sections: ChatSection[] = [];
  const withoutTask = filtered.filter((chat) => taskOf(chat) === null);

  const pinned = withoutTask.filter((chat) => chat.pinned);
  if (pinned.length > 0) sections.push({ key: "pinned", kind: "pinned", title: "置顶", chats: pinned });

  // Scheduled-task groups: every visible chat of a task, whatever the list options say.
  const byTask = new Map<string, Chat[]>();
  for (const chat of chats) {
    const task = taskOf(chat);
    if (task === null) continue;
    const list = byTask.get(task) ?? [];
    list.push(chat);
    byTask.set(task, list);
  }
  const taskGroups = [...byTask].map(([taskId, list]) => {
    const name = tasks.find((t) => t.id === taskId)?.name ?? kNoTaskName;
    return { taskId, name, list: [...list].sort(byUpdatedTextDescending) };
  });
  taskGroups.sort((a, b) => collator.compare(a.name, b.name));
  for (const group of taskGroups) {
    sections.push({
      key: `task:${group.taskId}`,
      kind: "task",
      title: `${group.name} · ${group.list.length}`,
      chats: group.list,
    });
  }

  // User groups, in order of first appearance; a group whose chats are all pinned keeps its header.
  const groupNames: string[] = [];
  for (const chat of withoutTask) {
    const group = groupOf(chat);
    if (group !== null && !groupNames.includes(group)) groupNames.push(group);
  }
  for (const name of groupNames) {
    sections.push({
      key: `group:${name}`,
      kind: "group",
      title: name,
      chats: withoutTask.filter((chat) => groupOf(chat) === name && !chat.pinned),
    });
  }

  const loose = withoutTask.filter((chat) => !chat.pinned && groupOf(chat) === null);
  const today = loose.filter((chat) => now - timeOf(chat.updated_at) < kDayMs);
  const earlier = loose.filter((chat) => !today.includes(chat));
  if (today.length > 0) sections.push({ key: "today", kind: "today", title: "今天", chats: today });
  if (earlier.length > 0) sections.push({ key: "earlier", kind: "earlier", title: "更早", chats: earlier });

  return { empty: filtered.length === 0, sections };
}

// Every group name in use by a visible chat, in order of first appearance.
export function groupNamesInUse(chats: readonly Chat[]): string[] {
  const names: string[] = [];
  for (const chat of chats) {
    const group = groupOf(chat);
    if (group !== null && !names.includes(group)) names.push(group);
  }
  return names;
}
