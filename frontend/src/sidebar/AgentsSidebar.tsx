// The sidebar: "新建任务" and the working-folder switch, the "更多" links, the chat list in
// sections, and the signed-in user with the list-options and account menus. It holds no chat
// data: the layout gives it the visible chats and takes its actions.
import { useCallback, useEffect, useMemo, useState, type ReactNode } from "react";
import { useLocation, useNavigate } from "react-router";
import { api } from "../api/commands";
import type { Chat } from "../api/contract.gen";
import { ChevronDownIcon } from "../controls/icons";
import { ToggleSwitch } from "../controls/ToggleSwitch";
import {
  ClockIcon,
  NewTaskIcon,
  PlugIcon,
  SettingsIcon,
  SortIcon,
  WorkflowIcon,
} from "../controls/workbenchIcons";
import { kNewChatWithWorkspaceKey } from "../layout/newChat";
import { useSignal } from "../lib/signal";
import { kScheduledTasksChanged } from "../lib/pageEvents";
import { readItem, writeItem } from "../lib/storage";
import { serverApi } from "../session/serverApi";
import { currentUser, signOut } from "../session/sessionStore";
import { isUserRecord } from "../session/user";
import { preferencesStore } from "../theme/preferences";
import { ChatItemMenu } from "./ChatItemMenu";
import { ChatListItem } from "./ChatListItem";
import { chatSections, groupNamesInUse, type TaskName } from "./chatSections";
import { menuAnchor, type MenuAnchor } from "./menuPlacement";
import { AccountMenu, ListOptionsMenu } from "./SidebarMenus";
import { useSidebarWidth } from "./useSidebarWidth";
import "./sidebar.css";

export const kMoreOpenKey = "quenlow_workflow_menu_open";

const kMoreLinks = [
  { path: "/workflow", label: "可视化工作流", icon: WorkflowIcon },
  { path: "/schedule", label: "定时任务", icon: ClockIcon },
  { path: "/mcp", label: "MCP 市场", icon: PlugIcon },
] as const;

export interface AgentsSidebarProps {
  chats: Chat[];
  currentChatId: string | null;
  onSelectChat: (id: string) => void;
  onNewChat: () => void;
  onRenameChat: (id: string, title: string) => void;
  onTogglePin: (id: string) => void;
  onArchiveChat: (id: string) => void;
  onSetChatGroup: (id: string, group: string | null) => void;
  onExportChat: (id: string) => void;
  // Reloads the chat list (when the window regains focus).
  onReloadChats?: () => void;
  // The update panel the account menu shows beside itself.
  updatePanel?: (onClose: () => void) => ReactNode;
}

// The avatar's letter: the user name's first character in upper case, or "U".
export function avatarLetter(name: string | null | undefined): string {
  const first = name ? Array.from(name)[0] : undefined;
  return first ? first.toUpperCase() : "U";
}

interface ItemMenuState {
  chatId: string;
  anchor: HTMLElement;
  groupPanel: boolean;
}

export function AgentsSidebar(props: AgentsSidebarProps) {
  const { chats, currentChatId } = props;
  const navigate = useNavigate();
  const { pathname } = useLocation();
  const { width, startDrag } = useSidebarWidth();
  const prefs = useSignal(preferencesStore.preferences);
  const user = useSignal(currentUser);

  const [moreOpen, setMoreOpen] = useState(() => readItem(kMoreOpenKey) === "true");
  const [withWorkspace, setWithWorkspace] = useState(() => readItem(kNewChatWithWorkspaceKey) === "true");
  const [tasks, setTasks] = useState<TaskName[]>([]);
  const [itemMenu, setItemMenu] = useState<ItemMenuState | null>(null);
  const [renamingId, setRenamingId] = useState<string | null>(null);
  const [listMenu, setListMenu] = useState<MenuAnchor | null>(null);
  const [accountMenu, setAccountMenu] = useState<MenuAnchor | null>(null);

  const moreForced = kMoreLinks.some((link) => pathname.startsWith(link.path));
  useEffect(() => {
    if (moreForced) {
      setMoreOpen(true);
      writeItem(kMoreOpenKey, "true");
    }
  }, [moreForced]);

  const loadTasks = useCallback(async () => {
    try {
      const list = await api.schedule.list();
      if (Array.isArray(list)) setTasks(list.map((t) => ({ id: t.id, name: t.name })));
    } catch (error) {
      console.error("Failed to load scheduled tasks:", error);
    }
  }, []);

  const { onReloadChats } = props;
  useEffect(() => {
    void loadTasks();
    const onFocus = () => {
      onReloadChats?.();
      void loadTasks();
    };
    const onTasksChanged = () => void loadTasks();
    window.addEventListener("focus", onFocus);
    window.addEventListener(kScheduledTasksChanged, onTasksChanged);
    return () => {
      window.removeEventListener("focus", onFocus);
      window.removeEventListener(kScheduledTasksChanged, onTasksChanged);
    };
  }, [loadTasks, onReloadChats]);

  const closeItemMenu = useCallback(() => setItemMenu(null), []);

  // A press outside the open item menu (and outside the rename field) closes it; Escape closes
  // every open menu.
  useEffect(() => {
    const onPress = (event: MouseEvent) => {
      const target = event.target instanceof Element ? event.target : null;
      if (target?.closest("[data-item-menu], [data-item-menu-anchor], [data-rename-input]")) return;
      setItemMenu(null);
    };
    const onKey = (event: KeyboardEvent) => {
      if (event.key !== "Escape") return;
      setItemMenu(null);
      setListMenu(null);
      setAccountMenu(null);
    };
    window.addEventListener("mousedown", onPress);
    window.addEventListener("keydown", onKey);
    return () => {
      window.removeEventListener("mousedown", onPress);
      window.removeEventListener("keydown", onKey);
    };
  }, []);

  const view = useMemo(() => chatSections(chats, prefs, tasks, Date.now()), [chats, prefs, tasks]);
  const groups = useMemo(() => groupNamesInUse(chats), [chats]);
  const menuChat = itemMenu ? chats.find((c) => c.id === itemMenu.chatId) : undefined;

  const toggleItemMenu = useCallback((chatId: string, anchor: HTMLElement) => {
    setItemMenu((open) => (open?.chatId === chatId ? null : { chatId, anchor, groupPanel: false }));
  }, []);
  const endRename = useCallback(() => setRenamingId(null), []);

  const toggleMore = () => {
    const next = !moreOpen;
    setMoreOpen(next);
    writeItem(kMoreOpenKey, next ? "true" : "false");
  };
  const toggleWorkspace = (next: boolean) => {
    setWithWorkspace(next);
    writeItem(kNewChatWithWorkspaceKey, next ? "true" : "false");
  };
  const openAt = (event: React.MouseEvent<HTMLElement>) =>
    menuAnchor(event.currentTarget.getBoundingClientRect(), window.innerHeight);
  const openAccountMenu = (event: React.MouseEvent<HTMLElement>) => {
    if (accountMenu) {
      setAccountMenu(null);
      return;
    }
    setAccountMenu(openAt(event));
    setListMenu(null);
    serverApi
      .me()
      .then((record) => {
        if (isUserRecord(record)) currentUser.set(record);
      })
      .catch(() => {});
  };

  const menuAction = (action: (id: string) => void) => () => {
    if (!itemMenu) return;
    const id = itemMenu.chatId;
    setItemMenu(null);
    action(id);
  };

  return (
    <aside className="q-sidebar" style={{ width }} aria-label="侧栏">
      <div className="q-sidebar-top">
        <button type="button" className="q-sidebar-new" title="新建任务" onClick={props.onNewChat}>
          <NewTaskIcon size={15} />
          新建任务
        </button>
        <div className="q-sidebar-switch">
          <ToggleSwitch checked={withWorkspace} onChange={toggleWorkspace} label="开启时继续当前工作区" />
          <span className="q-sidebar-switch-caption">开启时继续当前工作区</span>
        </div>
      </div>

      <nav className="q-sidebar-more">
        <button
          type="button"
          className="q-sidebar-section-toggle"
          aria-expanded={moreOpen}
          onClick={toggleMore}
        >
          更多
          <ChevronDownIcon size={12} className="q-chevron" data-turned={moreOpen ? undefined : "quarter"} />
        </button>
        {moreOpen &&
          kMoreLinks.map(({ path, label, icon: Icon }) => (
            <button
              key={path}
              type="button"
              className="q-sidebar-link"
              aria-current={pathname.startsWith(path) ? "page" : undefined}
              onClick={() => navigate(path)}
            >
              <Icon size={14} />
              {label}
            </button>
          ))}
      </nav>

      <div className="q-sidebar-list" aria-label="任务列表">
        {view.empty && <p className="q-sidebar-empty">暂无任务</p>}
        {view.sections.map((section) => (
          <section key={section.key} className="q-sidebar-section" data-kind={section.kind}>
            <h3 className="q-sidebar-section-title">{section.title}</h3>
            {section.chats.map((chat) => (
              <ChatListItem
                key={chat.id}
                chat={chat}
                active={chat.id === currentChatId}
                menuOpen={itemMenu?.chatId === chat.id}
                renaming={renamingId === chat.id}
                onSelect={props.onSelectChat}
                onToggleMenu={toggleItemMenu}
                onRename={props.onRenameChat}
                onEndRename={endRename}
              />
            ))}
          </section>
        ))}
      </div>

      <div className="q-sidebar-bottom">
        <span className="q-sidebar-avatar" aria-hidden="true">
          {avatarLetter(user?.username)}
        </span>
        <span className="q-sidebar-user">{user?.username || "未登录"}</span>
        <button
          type="button"
          className="q-sidebar-icon-button"
          title="分组方式"
          aria-label="分组方式"
          aria-haspopup="menu"
          aria-expanded={listMenu !== null}
          onClick={(event) => {
            setListMenu(listMenu ? null : openAt(event));
            setAccountMenu(null);
          }}
        >
          <SortIcon size={15} />
        </button>
        <button
          type="button"
          className="q-sidebar-icon-button"
          title="设置"
          aria-label="设置"
          aria-haspopup="menu"
          aria-expanded={accountMenu !== null}
          onClick={openAccountMenu}
        >
          <SettingsIcon size={15} />
        </button>
      </div>

      <div
        className="q-sidebar-handle"
        role="separator"
        aria-orientation="vertical"
        onMouseDown={startDrag}
      />

      {itemMenu && menuChat && (
        <ChatItemMenu
          chat={menuChat}
          anchor={itemMenu.anchor}
          groups={groups}
          groupPanelOpen={itemMenu.groupPanel}
          onToggleGroupPanel={() => setItemMenu({ ...itemMenu, groupPanel: !itemMenu.groupPanel })}
          onRename={menuAction(setRenamingId)}
          onTogglePin={menuAction(props.onTogglePin)}
          onSetGroup={(group) => {
            props.onSetChatGroup(itemMenu.chatId, group);
            closeItemMenu();
          }}
          onExport={menuAction(props.onExportChat)}
          onArchive={menuAction(props.onArchiveChat)}
        />
      )}
      {listMenu && <ListOptionsMenu anchor={listMenu} onClose={() => setListMenu(null)} />}
      {accountMenu && (
        <AccountMenu
          anchor={accountMenu}
          onClose={() => setAccountMenu(null)}
          updatePanel={props.updatePanel}
          onSettings={() => {
            setAccountMenu(null);
            navigate("/settings");
          }}
          onSignOut={() => {
            setAccountMenu(null);
            void signOut().then(() => navigate("/login", { replace: true }));
          }}
        />
      )}
    </aside>
  );
}
