// "偏好设置": language, brightness, typography and the panel options. The display preferences go
// through preferencesStore; the options nothing carries out yet are shown disabled.
import { useSignal } from "../../../lib/signal";
import type { ChatWidth, FontSize, FontStyle, Language } from "../../../theme/preferences";
import { preferencesStore } from "../../../theme/preferences";
import type { ThemeId } from "../../../theme/themes";
import {
  DisabledCard,
  DisabledItem,
  SettingsCard,
  SettingsItem,
  SettingsSelect,
  TabHeading,
} from "../settingsControls";
import {
  kCloseWindowOption,
  kOutputPreviewOptions,
  kPrivacyOption,
  kThemeColourOption,
  kToolCallOptions,
} from "../settingsOptions";

// A select's options by label, each with the value it sets.
const kLanguages: Record<string, Language> = { 中文: "zh-CN", English: "en" };
const kBrightness: Record<string, ThemeId> = { 亮色: "light", 暗色: "dark", 跟随系统: "system" };
const kFontStyles: Record<string, FontStyle> = { 无衬线: "sans", 衬线: "serif" };
const kFontSizes: Record<string, FontSize> = { 小: "small", 中: "medium", 大: "large" };
const kChatWidths: Record<string, ChatWidth> = { 默认: "default", 宽屏: "wide" };

const labelOf = <T extends string>(table: Record<string, T>, value: T) =>
  Object.keys(table).find((label) => table[label] === value);

// "亮色" and "暗色" for those themes; every other theme follows the system as far as this reads.
export const brightnessLabel = (theme: ThemeId) => labelOf(kBrightness, theme) ?? "跟随系统";
export const fontStyleLabel = (style: FontStyle) => (style === "serif" ? "衬线" : "无衬线");

// A preference chosen in a select of its table's labels.
function PreferenceSelect<T extends string>(props: {
  title: string;
  description: string;
  table: Record<string, T>;
  value: string;
  onPick: (value: T) => void;
  last?: boolean;
}) {
  const pick = (label: string) => {
    const value = props.table[label];
    if (value !== undefined) props.onPick(value);
  };
  return (
    <SettingsItem
      title={props.title}
      description={props.description}
      last={props.last}
      control={
        <SettingsSelect
          label={props.title}
          value={props.value}
          options={Object.keys(props.table)}
          onChange={pick}
        />
      }
    />
  );
}

function PrivacyItem({ showNotice }: { showNotice: (text: string) => void }) {
  const description = (
    <>
      {kPrivacyOption.description} ·{" "}
      <button type="button" className="q-settings-link" onClick={() => showNotice("隐私政策内容待添加")}>
        隐私政策
      </button>
      。
    </>
  );
  return <DisabledItem option={kPrivacyOption} description={description} last />;
}

export function PreferenceTab({ showNotice }: { showNotice: (text: string) => void }) {
  const prefs = useSignal(preferencesStore.preferences);
  const theme = useSignal(preferencesStore.theme);
  return (
    <>
      <TabHeading title="偏好设置" description="语言、主题、字体与面板布局。" />
      <SettingsCard>
        <PreferenceSelect
          title="语言"
          description="选择界面语言"
          table={kLanguages}
          value={prefs.language === "zh-CN" ? "中文" : "English"}
          onPick={preferencesStore.setLanguage}
          last
        />
      </SettingsCard>
      <SettingsCard>
        <PreferenceSelect
          title="亮度"
          description="选择亮色、暗色或跟随系统"
          table={kBrightness}
          value={brightnessLabel(theme)}
          onPick={preferencesStore.setTheme}
        />
        <DisabledItem option={kThemeColourOption} />
        <PreferenceSelect
          title="字体样式"
          description="选择无衬线或衬线字体"
          table={kFontStyles}
          value={fontStyleLabel(prefs.fontStyle)}
          onPick={preferencesStore.setFontStyle}
        />
        <PreferenceSelect
          title="字号"
          description="调整界面字号"
          table={kFontSizes}
          value={labelOf(kFontSizes, prefs.fontSize) ?? "中"}
          onPick={preferencesStore.setFontSize}
        />
        <PreferenceSelect
          title="聊天宽度"
          description="选择消息面板宽度"
          table={kChatWidths}
          value={labelOf(kChatWidths, prefs.chatWidth) ?? "默认"}
          onPick={preferencesStore.setChatWidth}
          last
        />
      </SettingsCard>
      <DisabledCard options={kOutputPreviewOptions} />
      <DisabledCard options={kToolCallOptions} />
      <SettingsCard>
        <DisabledItem option={kCloseWindowOption} />
        <PrivacyItem showNotice={showNotice} />
      </SettingsCard>
    </>
  );
}
