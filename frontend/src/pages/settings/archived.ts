// The archived tab's rules: the archived chats, latest change first, when each was archived, and
// the questions asked before a deletion.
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

// A question the tab asks before anything is deleted: one chat, or the whole list.
export type ArchivedQuestion = { kind: "delete"; chat: Chat } | { kind: "clear" };

export function questionText(question: ArchivedQuestion | null, count: number) {
  if (question?.kind === "delete") {
    return {
      title: `永久删除「${question.chat.title}」？`,
      description: "对话及其全部消息将被删除，无法恢复。",
    };
  }
  return { title: "清空回收站？", description: `${count} 个已归档的对话及其全部消息将被删除，无法恢复。` };
}
