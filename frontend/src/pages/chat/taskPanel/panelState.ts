// The task panel's tab state, one for the page's life (not per chat, kept while the panel is
// hidden): the active tab, which closable tabs are open and the sub-tabs of the knowledge and
// LAN tabs. The steps are pure functions of the state; `panelState` holds the current one.
import { signal } from "../../../lib/signal";

export type PanelTab = "summary" | "terminal" | "files" | "knowledge" | "lan" | "experts";
export type ClosableTab = "knowledge" | "lan" | "experts";
export type KnowledgeSub = "wiki" | "cards";
export type LanSub = "peers" | "chat" | "roles" | "changes";

export interface PanelState {
  activeTab: PanelTab;
  knowledgeOpen: boolean;
  lanOpen: boolean;
  expertsOpen: boolean;
  knowledgeSub: KnowledgeSub;
  lanSub: LanSub;
}

export const kInitialPanelState: PanelState = {
  activeTab: "summary",
  knowledgeOpen: false,
  lanOpen: false,
  expertsOpen: false,
  knowledgeSub: "wiki",
  lanSub: "peers",
};

export const panelState = signal<PanelState>(kInitialPanelState);

export const kTabLabels: Readonly<Record<PanelTab, string>> = {
  summary: "概要",
  terminal: "命令",
  files: "文件",
  experts: "专家团",
  knowledge: "知识",
  lan: "局域网",
};

const kFixedTabs: readonly PanelTab[] = ["summary", "terminal", "files"];
const kClosableOrder: readonly ClosableTab[] = ["experts", "knowledge", "lan"];
const kOpenFlag = { experts: "expertsOpen", knowledge: "knowledgeOpen", lan: "lanOpen" } as const;

export const isClosable = (tab: PanelTab): tab is ClosableTab => tab in kOpenFlag;

// The strip: the fixed tabs, then the open closable ones in their order.
export function stripTabs(state: PanelState): PanelTab[] {
  return [...kFixedTabs, ...kClosableOrder.filter((tab) => state[kOpenFlag[tab]])];
}

// Puts the closable tab into the strip and makes it active (the rail's entries, experts joining).
export function openTab(state: PanelState, tab: ClosableTab): PanelState {
  return { ...state, [kOpenFlag[tab]]: true, activeTab: tab };
}

// What becomes active when the active closable tab `tab` closes.
function nextAfterClosing(state: PanelState, tab: ClosableTab): PanelTab {
  if (tab === "knowledge" && state.lanOpen) return "lan";
  if (tab === "lan" && state.knowledgeOpen) return "knowledge";
  return "summary";
}

export function closeTab(state: PanelState, tab: ClosableTab): PanelState {
  const closed = { ...state, [kOpenFlag[tab]]: false };
  return state.activeTab === tab ? { ...closed, activeTab: nextAfterClosing(closed, tab) } : closed;
}

// Experts open by themselves when their number is above 0 and the tab is closed; called on mount
// and on every change of that number.
export function expertsJoined(state: PanelState, count: number): PanelState {
  return count > 0 && !state.expertsOpen ? openTab(state, "experts") : state;
}
