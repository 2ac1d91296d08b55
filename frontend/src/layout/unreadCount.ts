// The number of unread notifications the title bar's bell shows; asked of the account server
// while signed in, kept as it was when that fails.
import { signal } from "../lib/signal";
import { serverApi } from "../session/serverApi";
import { storedToken } from "../session/tokens";

export const unreadCount = signal<number>(0);
export const kUnreadRefreshMs = 60_000;

export async function refreshUnreadCount(): Promise<void> {
  if (!storedToken()) return;
  try {
    const answer = await serverApi.getUnreadCount();
    if (typeof answer?.count === "number") unreadCount.set(answer.count);
  } catch {
    // the count stays
  }
}
