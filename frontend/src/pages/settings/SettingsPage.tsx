// The settings page (route /settings), outside the workbench frame: its own title bar, the
// navigation column of tabs by group and the content column of the active tab.
import { useEffect, useState, type ReactNode } from "react";
import { useLocation } from "react-router";
import { chatStore } from "../../chat/chatStore";
import { loadModels } from "../../chat/modelCatalog";
import {
  kVoiceAutoSendKey,
  kVoiceEnabledKey,
  voiceAutoSend,
  voiceEnabled,
} from "../../composer/useVoiceInput";
import { useNotice } from "../../composer/useNotice";
import { NoticePill } from "../../controls/NoticePill";
import { ArchiveIcon, MicIcon, PlugIcon, UpdateIcon, BoxIcon } from "../../controls/workbenchIcons";
import { ShieldCheckIcon } from "../../controls/panelIcons";
import { FeedbackModal } from "../../layout/FeedbackModal";
import { feedbackData } from "../../layout/feedbackData";
import { modeStore } from "../../layout/modeStore";
import { loadAppVersion, updateState } from "../../layout/updateState";
import { useSignal } from "../../lib/signal";
import { writeItem } from "../../lib/storage";
import { AgentSettings } from "./agents/AgentSettings";
import { BotIcon, FlaskIcon, KeyboardIcon, MonitorIcon, SlidersIcon, UserIcon } from "./settingsIcons";
import { initialTab, settingsTabs, type SettingsTabKey } from "./settingsTabs";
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
import "./settings.css";

export const kNoticeMs = 2200;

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

const flag = (on: boolean) => (on ? "1" : "0");

export function SettingsPage() {
  const location = useLocation();
  const [activeTab, setActiveTab] = useState<string>(() => initialTab(location.state));
  const [voiceOn, setVoiceOn] = useState(voiceEnabled);
  const [autoSend, setAutoSend] = useState(voiceAutoSend);
  const [feedbackOpen, setFeedbackOpen] = useState(false);
  const [notice, showNotice] = useNotice(kNoticeMs);
  const update = useSignal(updateState);
  const versionText = update.appVersion ? `Quenlow v${update.appVersion}` : "Quenlow";

  useEffect(() => {
    void chatStore.loadChats();
    void loadAppVersion();
    void loadModels();
  }, []);

  useEffect(() => {
    writeItem(kVoiceEnabledKey, flag(voiceOn));
    writeItem(kVoiceAutoSendKey, flag(autoSend));
  }, [voiceOn, autoSend]);

  const content = () => {
    switch (activeTab) {
      case "preference":
        return <PreferenceTab showNotice={showNotice} />;
      case "profile":
        return <ProfileTab showNotice={showNotice} />;
      case "agents":
        return <AgentSettings />;
      case "system":
        return <SystemTab versionText={versionText} />;
      case "voice":
        return (
          <VoiceTab enabled={voiceOn} autoSend={autoSend} onEnabled={setVoiceOn} onAutoSend={setAutoSend} />
        );
      case "shortcuts":
        return <ShortcutsTab />;
      case "update":
        return <UpdateTab state={update} />;
      case "archived":
        return <ArchivedTab />;
      case "connections":
        return <ConnectionsTab />;
      case "models":
        return <ModelsTab />;
      case "security":
        return <SecurityTab />;
      case "experimental":
        return <ExperimentalTab />;
      default:
        return null;
    }
  };

  return (
    <div className="q-settings-page" data-page="settings">
      <SettingsTitleBar feedbackOpen={feedbackOpen} onToggleFeedback={() => setFeedbackOpen(!feedbackOpen)} />
      <div className="q-settings-body">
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
                    aria-current={activeTab === tab.key ? "page" : undefined}
                    onClick={() => setActiveTab(tab.key)}
                  >
                    {kTabIcons[tab.key]}
                    <span>{tab.label}</span>
                    {tab.beta && <span className="q-settings-badge">Beta</span>}
                  </button>
                ))}
              </div>
            ))}
          </div>
          <div className="q-settings-nav-foot">{versionText}</div>
        </nav>
        <main className="q-settings-content">
          <div className="q-settings-column" key={activeTab} data-tab={activeTab}>
            {content()}
          </div>
        </main>
      </div>
      <NoticePill text={notice} />
      <FeedbackModal
        open={feedbackOpen}
        onClose={() => setFeedbackOpen(false)}
        data={() => feedbackData(chatStore.get(), modeStore.get().workspaceMode)}
      />
    </div>
  );
}
