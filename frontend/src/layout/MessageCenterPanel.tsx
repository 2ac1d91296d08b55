// The title bar's message centre: the account server's notifications (announcements and replies
// to the user's feedback), marking them read and clearing them in two presses. Every failure is
// silent: the list, the read marks and the count stay as they were.
import { TitlebarPanel } from "./TitlebarPanel";
import { useCallback, useEffect, useRef, useState } from "react";
import { CloseIcon, RefreshIcon, BellIcon } from "../controls/icons";
import { isObject } from "../lib/json";
import { serverApi } from "../session/serverApi";
import { refreshUnreadCount, unreadCount } from "./unreadCount";
import { IconButton } from "../controls/IconButton";

export const kClearDisarmMs = 3000;

export interface Notification {
  kind: string;
  title: string;
  content: string;
  createdAt: string;
  read: boolean;
}

const text = (value: unknown) => (typeof value === "string" ? value : "");

// The server's list as notifications; entries that are not records are skipped.
export function toNotifications(answer: unknown): Notification[] {
  if (!Array.isArray(answer)) return [];
  return answer.filter(isObject).map((item) => ({
    kind: text(item.kind),
    title: text(item.title),
    content: text(item.content),
    createdAt: text(item.createdAt),
    read: item.read === true,
  }));
}

// "MM-DD HH:mm" in local time; nothing for a date that does not parse.
export function notificationTime(createdAt: string): string {
  const date = new Date(createdAt);
  if (createdAt === "" || Number.isNaN(date.getTime())) return "";
  const two = (n: number) => String(n).padStart(2, "0");
  return `${two(date.getMonth() + 1)}-${two(date.getDate())} ${two(date.getHours())}:${two(date.getMinutes())}`;
}

export function MessageCenterPanel({ onClose }: { onClose: () => void }) {
  const [items, setItems] = useState<Notification[]>([]);
  const [loading, setLoading] = useState(true);
  const [clearArmed, setClearArmed] = useState(false);
  const disarm = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);

  const load = useCallback(async () => {
    setLoading(true);
    try {
      setItems(toNotifications(await serverApi.listNotifications()));
      await refreshUnreadCount();
    } catch {
      // the list stays
    } finally {
      setLoading(false);
    }
  }, []);

  useEffect(() => {
    void load();
    return () => clearTimeout(disarm.current);
  }, [load]);

  const markAllRead = async () => {
    try {
      await serverApi.markAllNotificationsRead();
      setItems((list) => list.map((item) => ({ ...item, read: true })));
      unreadCount.set(0);
    } catch {
      // nothing changes
    }
  };

  const pressClear = async () => {
    clearTimeout(disarm.current);
    if (!clearArmed) {
      setClearArmed(true);
      disarm.current = setTimeout(() => setClearArmed(false), kClearDisarmMs);
      return;
    }
    setClearArmed(false);
    try {
      await serverApi.clearNotifications();
      setItems([]);
      unreadCount.set(0);
    } catch {
      // nothing changes
    }
  };

  return (
    <TitlebarPanel label="消息中心" className="q-message-center" onClose={onClose}>
      <header className="q-inline-row q-message-center-head">
        <span className="q-message-center-title">消息中心</span>
        <button type="button" className="q-text-button" onClick={() => void markAllRead()}>
          全部已读
        </button>
        <button
          type="button"
          className="q-text-button"
          data-armed={clearArmed ? "true" : undefined}
          title={clearArmed ? "再点一次确认清除全部消息" : "清除全部消息"}
          onClick={() => void pressClear()}
        >
          {clearArmed ? "确认清除?" : "清除全部"}
        </button>
        <IconButton className="q-icon-button" onClick={onClose} label="关闭">
          <CloseIcon size={13} />
        </IconButton>
      </header>
      <div className="q-message-center-body">
        {loading ? (
          <p className="q-message-center-empty">加载中…</p>
        ) : items.length === 0 ? (
          <div className="q-message-center-empty">
            <BellIcon size={22} />
            <p>暂无消息</p>
          </div>
        ) : (
          <ul className="q-notice-list">
            {items.map((item, index) => (
              <li key={index} className="q-notice-item" data-read={item.read ? "true" : "false"}>
                <div className="q-notice-head">
                  <span className="q-notice-dot" aria-label={item.read ? undefined : "未读"} />
                  <span
                    className="q-notice-kind"
                    data-kind={item.kind === "feedback_reply" ? "reply" : "notice"}
                  >
                    {item.kind === "feedback_reply" ? "反馈回复" : "公告"}
                  </span>
                  <span className="q-ellipsis q-notice-title">{item.title}</span>
                  <span className="q-notice-time">{notificationTime(item.createdAt)}</span>
                </div>
                <p className="q-notice-content">{item.content}</p>
              </li>
            ))}
          </ul>
        )}
      </div>
      <footer className="q-inline-row q-message-center-foot">
        <button type="button" className="q-text-button" onClick={() => void load()}>
          <RefreshIcon size={12} />
          刷新
        </button>
      </footer>
    </TitlebarPanel>
  );
}
