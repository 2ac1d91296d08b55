// Which new row takes the live reply's place: the finished reply appended to the same messages.
import type { DisplayMessage } from "../../messages";

// The assistant message appended to `before` to make `after`, or null for any other change (a
// chat opened or switched, a message removed, the user's own message).
export function replyInLivePlace(
  before: readonly DisplayMessage[],
  after: readonly DisplayMessage[],
): DisplayMessage | null {
  if (before.length === 0 || after.length !== before.length + 1) return null;
  if (after[before.length - 1] !== before[before.length - 1]) return null;
  const last = after[before.length]!;
  return last.role === "assistant" ? last : null;
}
