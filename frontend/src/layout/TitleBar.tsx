// The window's title bar (the window has no system one): the update and feedback pills, the
// sidebar, new-task and search buttons on the left; the message centre, the task monitor and the
// window buttons on the right. Its empty parts move the window.
import { useEffect, useState } from "react";
import type { Chat } from "../api/contract.gen";
import { insideApp } from "../api/bridge";
import { WindowButtons } from "../controls/WindowButtons";
import {
  BellIcon,
  FeedbackIcon,
  NewTaskIcon,
  PanelRightIcon,
  SearchIcon,
  SidebarIcon,
  UpdateIcon,
} from "../controls/workbenchIcons";
import { useSignal } from "../lib/signal";
import { useEscape } from "../lib/useEscape";
import { kDragRegionAttr } from "../shell/dragRegions";
import { ChatSearchPanel } from "./ChatSearchPanel";
import { MessageCenterPanel } from "./MessageCenterPanel";
import { UpdatePanel } from "./UpdatePanel";
import { checkForUpdates, hasUpdate, loadAppVersion, updateState } from "./updateState";
import { kUnreadRefreshMs, refreshUnreadCount, unreadCount } from "./unreadCount";

export interface TitleBarProps {
  sidebarOpen: boolean;
  monitorOpen: boolean;
  feedbackOpen: boolean;
  onToggleSidebar: () => void;
  onNewChat: () => void;
  onToggleMonitor: () => void;
  onToggleFeedback: (open: boolean) => void;
  chats: Chat[];
  onSelectChat: (id: string) => void;
}

// The title bar's own popovers and whether each is open.
export interface TitleBarPanels {
  update: boolean;
  search: boolean;
  messages: boolean;
}

const kClosed: TitleBarPanels = { update: false, search: false, messages: false };

// The popovers after a click on `which`: each toggles itself and closes those it covers (the
// feedback dialog closes too, the caller's business).
export function togglePanel(panels: TitleBarPanels, which: keyof TitleBarPanels): TitleBarPanels {
  switch (which) {
    case "update":
      return { update: !panels.update, search: false, messages: false };
    case "messages":
      return { update: false, search: false, messages: !panels.messages };
    case "search":
      return { ...panels, search: !panels.search };
  }
}

// The bell's badge: the count, "99+" above 99, nothing at 0.
export function unreadBadge(count: number): string | null {
  if (!(count > 0)) return null;
  return count > 99 ? "99+" : String(count);
}

const dragRegion = { [kDragRegionAttr]: "" };

export function TitleBar(props: TitleBarProps) {
  const { sidebarOpen, monitorOpen, feedbackOpen } = props;
  const updateAvailable = hasUpdate(useSignal(updateState));
  const [panels, setPanels] = useState<TitleBarPanels>(kClosed);
  const badge = unreadBadge(useSignal(unreadCount));

  // The version, inside the application one update check, and the unread count at once and
  // every minute while the bar is shown.
  useEffect(() => {
    void loadAppVersion();
    if (insideApp()) void checkForUpdates();
    void refreshUnreadCount();
    const timer = setInterval(() => void refreshUnreadCount(), kUnreadRefreshMs);
    return () => clearInterval(timer);
  }, []);

  useEscape(panels.update || panels.search || panels.messages, () => setPanels(kClosed));

  const toggle = (which: keyof TitleBarPanels) => {
    setPanels(togglePanel(panels, which));
    props.onToggleFeedback(false);
  };
  const close = (which: keyof TitleBarPanels) => () => setPanels((open) => ({ ...open, [which]: false }));
  const toggleFeedback = () => {
    setPanels(kClosed);
    props.onToggleFeedback(!feedbackOpen);
  };

  // A button whose panel is open shows no tooltip, which would lie over the panel's head.
  return (
    <header className="q-titlebar" {...dragRegion}>
      <div className="q-titlebar-group" {...dragRegion}>
        <button
          type="button"
          className="q-titlebar-pill"
          title={panels.update ? undefined : "检查更新"}
          aria-pressed={panels.update}
          onClick={() => toggle("update")}
        >
          <UpdateIcon size={13} />
          更新
          {updateAvailable && <span className="q-titlebar-dot" aria-label="有新版本" />}
        </button>
        <button
          type="button"
          className="q-titlebar-pill"
          title="问题反馈"
          aria-pressed={feedbackOpen}
          onClick={toggleFeedback}
        >
          <FeedbackIcon size={13} />
          问题反馈
        </button>
        <button
          type="button"
          className="q-titlebar-button"
          title={sidebarOpen ? "收起侧栏" : "展开侧栏"}
          aria-label={sidebarOpen ? "收起侧栏" : "展开侧栏"}
          onClick={props.onToggleSidebar}
        >
          <SidebarIcon size={16} />
        </button>
        {!sidebarOpen && (
          <button
            type="button"
            className="q-titlebar-button"
            title="新任务"
            aria-label="新任务"
            onClick={props.onNewChat}
          >
            <NewTaskIcon size={16} />
          </button>
        )}
        <button
          type="button"
          className="q-titlebar-button"
          title={panels.search ? undefined : "搜索所有对话"}
          aria-label="搜索所有对话"
          aria-pressed={panels.search}
          onClick={() => toggle("search")}
        >
          <SearchIcon size={16} />
        </button>
      </div>
      <div className="q-titlebar-spacer" {...dragRegion} />
      <div className="q-titlebar-group" {...dragRegion}>
        <button
          type="button"
          className="q-titlebar-button"
          title={panels.messages ? undefined : "消息中心"}
          aria-label="消息中心"
          aria-pressed={panels.messages}
          onClick={() => toggle("messages")}
        >
          <BellIcon size={16} />
          {badge !== null && <span className="q-titlebar-badge">{badge}</span>}
        </button>
        <button
          type="button"
          className="q-titlebar-button"
          title={monitorOpen ? "收起任务监控" : "展开任务监控"}
          aria-label={monitorOpen ? "收起任务监控" : "展开任务监控"}
          onClick={props.onToggleMonitor}
        >
          <PanelRightIcon size={16} />
        </button>
        <WindowButtons />
      </div>
      {panels.search && (
        <ChatSearchPanel chats={props.chats} onSelect={props.onSelectChat} onClose={close("search")} />
      )}
      {panels.messages && <MessageCenterPanel onClose={close("messages")} />}
      {panels.update && <UpdatePanel onClose={close("update")} />}
    </header>
  );
}
