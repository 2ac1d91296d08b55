// The settings page (route /settings), outside the workbench frame: its own title bar, the
// navigation column of tabs by group and the content column of the active tab, one component
// each in `kTabViews`. The state and calls are `useSettingsPage`'s.
import type { ReactNode } from "react";
import { chatStore } from "../../chat/chatStore";
import { NoticePill } from "../../controls/NoticePill";
import {
  ArchiveIcon,
  MicIcon,
  PlugIcon,
  UpdateIcon,
  BoxIcon,
  ShieldCheckIcon,
  BotIcon,
  FlaskIcon,
  KeyboardIcon,
  MonitorIcon,
  SlidersIcon,
  UserIcon,
} from "../../controls/icons";
import { FeedbackModal } from "../../layout/FeedbackModal";
import { feedbackData } from "../../layout/feedbackData";
import { modeStore } from "../../layout/modeStore";
import { AgentSettings } from "./agents/AgentSettings";
import { settingsTabs, type SettingsTabKey } from "./settingsTabs";
import { SettingsTitleBar } from "./SettingsTitleBar";
import { ArchivedTab } from "./tabs/ArchivedTab";
import { ConnectionsTab, ExperimentalTab, SecurityTab } from "./tabs/FixedTabs";
import { ModelsTab } from "./tabs/ModelsTab";
import { PreferenceTab } from "./tabs/PreferenceTab";
import { ProfileTab } from "./tabs/ProfileTab";
import { ShortcutsTab } from "./tabs/ShortcutsTab";
import { SystemTab } from "./tabs/SystemTab";
import { UpdateTab } from "./tabs/UpdateTab";
import { VoiceTab } from "./tabs/VoiceTab";
import { useSettingsPage, type SettingsPageState } from "./useSettingsPage";
import "./settings.css";
import { Badge } from "../../controls/Badge";

const kTabIcons: Record<SettingsTabKey, ReactNode> = {
  preference: <SlidersIcon />,
  profile: <UserIcon />,
  agents: <BotIcon />,
  system: <MonitorIcon />,
  voice: <MicIcon />,
  shortcuts: <KeyboardIcon />,
  update: <UpdateIcon />,
  archived: <ArchiveIcon />,
  connections: <PlugIcon />,
  models: <BoxIcon />,
  security: <ShieldCheckIcon />,
  experimental: <FlaskIcon />,
};

const kTabViews: Record<SettingsTabKey, (page: SettingsPageState) => ReactNode> = {
  preference: (page) => <PreferenceTab showNotice={page.showNotice} />,
  profile: (page) => <ProfileTab showNotice={page.showNotice} />,
  agents: () => <AgentSettings />,
  system: (page) => <SystemTab versionText={page.versionText} />,
  voice: (page) => (
    <VoiceTab
      enabled={page.voiceOn}
      autoSend={page.autoSend}
      onEnabled={page.setVoiceOn}
      onAutoSend={page.setAutoSend}
    />
  ),
  shortcuts: () => <ShortcutsTab />,
  update: (page) => <UpdateTab state={page.update} />,
  archived: () => <ArchivedTab />,
  connections: () => <ConnectionsTab />,
  models: () => <ModelsTab />,
  security: () => <SecurityTab />,
  experimental: () => <ExperimentalTab />,
};

// An unknown key shows an empty content column.
const tabView = (page: SettingsPageState): ReactNode =>
  Object.hasOwn(kTabViews, page.activeTab) ? kTabViews[page.activeTab as SettingsTabKey](page) : null;

function SettingsNav({ page }: { page: SettingsPageState }) {
  return (
    <nav className="q-settings-nav" aria-label="设置">
      <div className="q-settings-nav-groups">
        {settingsTabs.map((group) => (
          <div key={group.title} className="q-settings-nav-group">
            <div className="q-settings-nav-title">{group.title}</div>
            {group.tabs.map((tab) => (
              <button
                key={tab.key}
                type="button"
                className="q-settings-nav-item"
                aria-current={page.activeTab === tab.key ? "page" : undefined}
                onClick={() => page.setActiveTab(tab.key)}
              >
                {kTabIcons[tab.key]}
                <span>{tab.label}</span>
                {tab.beta && <Badge shape="tag">Beta</Badge>}
              </button>
            ))}
          </div>
        ))}
      </div>
      <div className="q-settings-nav-foot">{page.versionText}</div>
    </nav>
  );
}

export function SettingsPage() {
  const page = useSettingsPage();
  return (
    <div className="q-settings-page" data-page="settings">
      <SettingsTitleBar
        feedbackOpen={page.feedbackOpen}
        onToggleFeedback={() => page.setFeedbackOpen(!page.feedbackOpen)}
      />
      <div className="q-layout-row">
        <SettingsNav page={page} />
        <main className="q-settings-content">
          <div className="q-settings-column" key={page.activeTab} data-tab={page.activeTab}>
            {tabView(page)}
          </div>
        </main>
      </div>
      <NoticePill text={page.notice} />
      <FeedbackModal
        open={page.feedbackOpen}
        onClose={() => page.setFeedbackOpen(false)}
        data={() => feedbackData(chatStore.get(), modeStore.get().workspaceMode)}
        wholeConversation={chatStore.loadWholeChat}
      />
    </div>
  );
}
