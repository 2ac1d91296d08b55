// What the title bar keeps current while it is shown: the version, inside the application one
// update check, and the unread count at once and every minute.
import { useEffect } from "react";
import { insideApp } from "../api/bridge";
import { checkForUpdates, loadAppVersion } from "./updateState";
import { kUnreadRefreshMs, refreshUnreadCount } from "./unreadCount";

export function useTitleBarFeeds(): void {
  useEffect(() => {
    void loadAppVersion();
    if (insideApp()) void checkForUpdates();
    void refreshUnreadCount();
    const timer = setInterval(() => void refreshUnreadCount(), kUnreadRefreshMs);
    return () => clearInterval(timer);
  }, []);
}
