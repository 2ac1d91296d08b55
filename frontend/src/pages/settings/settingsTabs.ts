// The settings page's tables: its tabs in navigation order by group, and the keyboard shortcuts
// it lists.
export type SettingsTabKey =
  | "preference"
  | "profile"
  | "agents"
  | "system"
  | "voice"
  | "shortcuts"
  | "update"
  | "archived"
  | "connections"
  | "models"
  | "security"
  | "experimental";

export interface SettingsTab {
  key: SettingsTabKey;
  label: string;
  beta?: boolean;
}

export interface SettingsTabGroup {
  title: string;
  tabs: readonly SettingsTab[];
}

export const settingsTabs: readonly SettingsTabGroup[] = [
  {
    title: "通用",
    tabs: [
      { key: "preference", label: "偏好设置" },
      { key: "profile", label: "个人资料" },
      { key: "agents", label: "智能体" },
      { key: "system", label: "系统设置" },
      { key: "voice", label: "语音输入" },
      { key: "shortcuts", label: "快捷键" },
      { key: "update", label: "更新应用" },
      { key: "archived", label: "已归档" },
    ],
  },
  { title: "扩展与集成", tabs: [{ key: "connections", label: "连接" }] },
  {
    title: "高级设置",
    tabs: [
      { key: "models", label: "模型" },
      { key: "security", label: "安全工作环境" },
      { key: "experimental", label: "实验特性" },
    ],
  },
];

// The tab the page opens on: the router state's `tab`, else "preference". An unknown key stays
// as it is (the content column is then empty).
export function initialTab(state: unknown): string {
  const tab = state !== null && typeof state === "object" ? (state as { tab?: unknown }).tab : undefined;
  return typeof tab === "string" ? tab : "preference";
}

export interface Shortcut {
  id: string;
  label: string;
  binding: string;
}

export const shortcutList: readonly Shortcut[] = [
  { id: "search", label: "搜索所有对话", binding: "Ctrl+K" },
  { id: "new-task", label: "新建任务", binding: "Ctrl+N" },
  { id: "send", label: "发送消息", binding: "Ctrl+Enter" },
  { id: "toggle-monitor", label: "切换任务监控面板", binding: "Ctrl+Shift+O" },
  { id: "toggle-sidebar", label: "显示 / 隐藏侧栏", binding: "Ctrl+B" },
  { id: "regenerate", label: "重新生成回复", binding: "Ctrl+R" },
  { id: "close-popover", label: "关闭弹窗 / 取消编辑", binding: "Esc" },
];

// The shortcuts whose label holds `query`, ignoring case (bindings are not searched).
export function filterShortcuts(query: string): Shortcut[] {
  const key = query.toLowerCase();
  return shortcutList.filter((s) => s.label.toLowerCase().includes(key));
}
