// Which new row takes the live reply's place: the live reply's own message, appended to the same
// chat's messages.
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
