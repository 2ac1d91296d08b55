// The task panel of the code mode: tabs over what the agent does in the open chat (summary,
// command log, experts) and over the bound folder (files, knowledge), plus the LAN tab, with a
// rail that opens the closable tabs. Tab state lasts for the page's life (`panelState`).
import { useEffect } from "react";
import { chatStore } from "../../../chat/chatStore";
import { BookIcon, CloseIcon, NetworkIcon } from "../../../controls/icons";
import { useSignal } from "../../../lib/signal";
import { CommandLogTab } from "./CommandLogTab";
import { ExpertsTab } from "./ExpertsTab";
import { FilesTab } from "./FilesTab";
import { KnowledgeTab } from "./KnowledgeTab";
import { LanTab } from "./LanTab";
import {
  closeTab,
  expertsJoined,
  isClosable,
  kTabLabels,
  openTab,
  panelState,
  stripTabs,
  type PanelState,
  type PanelTab,
} from "./panelState";
import { SummaryTab } from "./SummaryTab";
import { useBoundWorkspace } from "./workspace";
import "./taskPanel.css";
import { IconButton } from "../../../controls/IconButton";

const update = (step: (state: PanelState) => PanelState) => panelState.set(step(panelState.get()));
const activate = (tab: PanelTab) => update((state) => ({ ...state, activeTab: tab }));

function TabStrip({ state }: { state: PanelState }) {
  return (
    <div className="q-tp-tabs" role="tablist">
      {stripTabs(state).map((tab) => (
        <div key={tab} className="q-tp-tab" data-active={state.activeTab === tab || undefined}>
          <button
            type="button"
            role="tab"
            aria-selected={state.activeTab === tab}
            onClick={() => activate(tab)}
          >
            {kTabLabels[tab]}
          </button>
          {isClosable(tab) && (
            <IconButton
              className="q-tp-tab-close"
              onClick={() => update((s) => closeTab(s, tab))}
              label="关闭"
            >
              <CloseIcon size={10} />
            </IconButton>
          )}
        </div>
      ))}
    </div>
  );
}

function Rail() {
  return (
    <nav className="q-tp-rail" aria-label="面板入口">
      <button type="button" title="知识面板" onClick={() => update((s) => openTab(s, "knowledge"))}>
        <BookIcon size={15} />
        <span>知识</span>
      </button>
      <button type="button" title="局域网协作" onClick={() => update((s) => openTab(s, "lan"))}>
        <NetworkIcon size={15} />
        <span>局域网</span>
      </button>
    </nav>
  );
}

export function RightPanel() {
  const state = useSignal(panelState);
  const workspace = useBoundWorkspace();
  const subagents = chatStore.use((s) => s.subagents);
  const experts = subagents.length;

  // On mount and whenever the number of experts changes.
  useEffect(() => update((s) => expertsJoined(s, experts)), [experts]);

  const showFiles = () => activate("files");
  const content = {
    summary: () => <SummaryTab onShowFiles={showFiles} />,
    terminal: () => <CommandLogTab workspace={workspace} />,
    files: () => <FilesTab workspace={workspace} />,
    knowledge: () => (
      <KnowledgeTab
        workspace={workspace}
        sub={state.knowledgeSub}
        setSub={(knowledgeSub) => update((s) => ({ ...s, knowledgeSub }))}
      />
    ),
    lan: () => <LanTab sub={state.lanSub} setSub={(lanSub) => update((s) => ({ ...s, lanSub }))} />,
    experts: () => <ExpertsTab subagents={subagents} />,
  }[state.activeTab];

  return (
    <div className="q-tp" data-component="right-panel">
      <div className="q-tp-main">
        <TabStrip state={state} />
        <div className="q-tp-content" role="tabpanel" aria-label={kTabLabels[state.activeTab]}>
          {content()}
        </div>
      </div>
      <Rail />
    </div>
  );
}
