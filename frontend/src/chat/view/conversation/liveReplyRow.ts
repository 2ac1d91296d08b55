// What changed between two commits of the list: which new row takes the live reply's place (the
// live reply's own message, appended to the same chat's messages), and whether rows came above
// the shown ones (the rest of a long chat, converted after its first paint).
import type { DisplayMessage } from "../../messages";

// What the list shows at one commit: whose messages, and the id the live reply's message will
// have ("" while no reply is live).
export interface ListShown {
  chatId: string | null;
  messages: readonly DisplayMessage[];
  liveId: string;
}

// The message that took the live reply's place from `before` to `after`, or null for any other
// change (a chat opened or switched, a message removed, the user's own message, a message that is
// not the live reply's).
export function replyInLivePlace(before: ListShown, after: ListShown): DisplayMessage | null {
  if (before.liveId === "" || before.chatId === null || after.chatId !== before.chatId) return null;
  const count = before.messages.length;
  if (after.messages.length !== count + 1) return null;
  if (count > 0 && after.messages[count - 1] !== before.messages[count - 1]) return null;
  const last = after.messages[count]!;
  return last.role === "assistant" && last.id === before.liveId ? last : null;
}

// Whether `after` is `before`'s rows of the same chat with more rows above them, and nothing else.
export function rowsAddedAbove(before: ListShown, after: ListShown): boolean {
  const count = before.messages.length;
  const added = after.messages.length - count;
  if (before.chatId === null || after.chatId !== before.chatId || count === 0 || added <= 0) return false;
  return before.messages.every((message, i) => after.messages[added + i] === message);
}
