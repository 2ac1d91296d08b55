// The settings page's state and calls: the open tab, the voice switches kept for the composer,
// the feedback dialog, the notice, and what the page loads when it opens.
import { useEffect, useState } from "react";
import { useLocation } from "react-router";
import { chatStore } from "../../chat/chatStore";
import { loadModels } from "../../chat/modelCatalog";
import {
  kVoiceAutoSendKey,
  kVoiceEnabledKey,
  voiceAutoSend,
  voiceEnabled,
} from "../../composer/useVoiceInput";
import { useNotice } from "../../controls/useNotice";
import { loadAppVersion, updateState } from "../../layout/updateState";
import { useSignal } from "../../lib/signal";
import { writeItem } from "../../lib/storage";
import { initialTab } from "./settingsTabs";

export const kNoticeMs = 2200;

const flag = (on: boolean) => (on ? "1" : "0");

// The version line of the navigation's foot and the system tab.
export const versionTextOf = (version: string | null | undefined): string =>
  version ? `Quenlow v${version}` : "Quenlow";

export function useSettingsPage() {
  const location = useLocation();
  const [activeTab, setActiveTab] = useState<string>(() => initialTab(location.state));
  const [voiceOn, setVoiceOn] = useState(voiceEnabled);
  const [autoSend, setAutoSend] = useState(voiceAutoSend);
  const [feedbackOpen, setFeedbackOpen] = useState(false);
  const [notice, showNotice] = useNotice(kNoticeMs);
  const update = useSignal(updateState);

  useEffect(() => {
    void chatStore.loadChats();
    void loadAppVersion();
    void loadModels();
  }, []);

  useEffect(() => {
    writeItem(kVoiceEnabledKey, flag(voiceOn));
    writeItem(kVoiceAutoSendKey, flag(autoSend));
  }, [voiceOn, autoSend]);

  return {
    activeTab,
    setActiveTab,
    voiceOn,
    setVoiceOn,
    autoSend,
    setAutoSend,
    feedbackOpen,
    setFeedbackOpen,
    notice,
    showNotice,
    update,
    versionText: versionTextOf(update.appVersion),
  };
}

export type SettingsPageState = ReturnType<typeof useSettingsPage>;
