// The archived tab's list: the archived chats, latest change first, and when each was archived.
import type { Chat } from "../../api/contract.gen";
import { parseDbTime } from "../../lib/dbTime";

// Sorted by the stored time text, descending.
export function archivedChats(chats: readonly Chat[]): Chat[] {
  return chats
    .filter((c) => c.archived)
    .sort((a, b) => (a.updated_at < b.updated_at ? 1 : a.updated_at > b.updated_at ? -1 : 0));
}

// "归档于 " and the chat's last change as a local zh-CN date and time.
export function archivedAt(updatedAt: string): string {
  const ms = parseDbTime(updatedAt);
  return `归档于 ${Number.isNaN(ms) ? updatedAt : new Date(ms).toLocaleString("zh-CN")}`;
}
