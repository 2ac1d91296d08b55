// "语音输入": the two switches the composer reads from local storage, and what the service does.
import { SettingsCard, SettingsItem, SettingsSwitch, TabHeading } from "../settingsControls";

export interface VoiceTabProps {
  enabled: boolean;
  autoSend: boolean;
  onEnabled: (on: boolean) => void;
  onAutoSend: (on: boolean) => void;
}

export function VoiceTab({ enabled, autoSend, onEnabled, onAutoSend }: VoiceTabProps) {
  return (
    <>
      <TabHeading title="语音输入" description="配置语音输入开关与自动发送行为。" />
      <SettingsCard>
        <SettingsItem
          title="语音输入"
          description="开启后在输入框旁显示麦克风按钮"
          control={<SettingsSwitch label="语音输入" checked={enabled} onChange={onEnabled} />}
        />
        <SettingsItem
          title="自动发送"
          description="语音识别结束后自动发送消息"
          last
          control={<SettingsSwitch label="自动发送" checked={autoSend} onChange={onAutoSend} />}
        />
      </SettingsCard>
      <SettingsCard className="q-settings-note">
        <h2>转写服务</h2>
        <p>语音输入使用内置的语音转文字服务（模型 gpt-4o-transcribe），无需任何配置。</p>
        <p>录音结束后，识别出的文字会自动填入输入框；单次录音最长 60 秒。</p>
      </SettingsCard>
    </>
  );
}
