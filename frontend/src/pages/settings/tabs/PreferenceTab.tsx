// "偏好设置": language, brightness, typography and the panel options. The display preferences go
// through preferencesStore; the options nothing carries out yet are shown disabled.
import { useSignal } from "../../../lib/signal";
import type { ChatWidth, FontSize, FontStyle } from "../../../theme/preferences";
import { preferencesStore } from "../../../theme/preferences";
import type { ThemeId } from "../../../theme/themes";
import {
  kNotOpenBadge,
  SettingsCard,
  SettingsItem,
  SettingsSelect,
  SettingsSwitch,
  TabHeading,
} from "../settingsControls";

// A select's options by label, each with the value it sets.
const kBrightness: Record<string, ThemeId> = { 亮色: "light", 暗色: "dark", 跟随系统: "system" };
const kFontStyles: Record<string, FontStyle> = { 无衬线: "sans", 衬线: "serif" };
const kFontSizes: Record<string, FontSize> = { 小: "small", 中: "medium", 大: "large" };
const kChatWidths: Record<string, ChatWidth> = { 默认: "default", 宽屏: "wide" };

const labelOf = <T extends string>(table: Record<string, T>, value: T) =>
  Object.keys(table).find((label) => table[label] === value);

// "亮色" and "暗色" for those themes; every other theme follows the system as far as this reads.
export const brightnessLabel = (theme: ThemeId) => labelOf(kBrightness, theme) ?? "跟随系统";
export const fontStyleLabel = (style: FontStyle) => (style === "serif" ? "衬线" : "无衬线");

export function PreferenceTab({ showNotice }: { showNotice: (text: string) => void }) {
  const prefs = useSignal(preferencesStore.preferences);
  const theme = useSignal(preferencesStore.theme);
  const pick =
    <T extends string>(table: Record<string, T>, set: (value: T) => void) =>
    (label: string) => {
      const value = table[label];
      if (value !== undefined) set(value);
    };
  return (
    <>
      <TabHeading title="偏好设置" description="语言、主题、字体与面板布局。" />
      <SettingsCard>
        <SettingsItem
          title="语言"
          description="选择界面语言"
          last
          control={
            <SettingsSelect
              label="语言"
              value={prefs.language === "zh-CN" ? "中文" : "English"}
              options={["中文", "English"]}
              onChange={(label) => preferencesStore.setLanguage(label === "中文" ? "zh-CN" : "en")}
            />
          }
        />
      </SettingsCard>
      <SettingsCard>
        <SettingsItem
          title="亮度"
          description="选择亮色、暗色或跟随系统"
          control={
            <SettingsSelect
              label="亮度"
              value={brightnessLabel(theme)}
              options={Object.keys(kBrightness)}
              onChange={pick(kBrightness, preferencesStore.setTheme)}
            />
          }
        />
        <SettingsItem
          title="主题色"
          badge={kNotOpenBadge}
          description="选择界面配色风格"
          control={<SettingsSelect label="主题色" value="默认" options={[]} disabled />}
        />
        <SettingsItem
          title="字体样式"
          description="选择无衬线或衬线字体"
          control={
            <SettingsSelect
              label="字体样式"
              value={fontStyleLabel(prefs.fontStyle)}
              options={Object.keys(kFontStyles)}
              onChange={pick(kFontStyles, preferencesStore.setFontStyle)}
            />
          }
        />
        <SettingsItem
          title="字号"
          description="调整界面字号"
          control={
            <SettingsSelect
              label="字号"
              value={labelOf(kFontSizes, prefs.fontSize) ?? "中"}
              options={Object.keys(kFontSizes)}
              onChange={pick(kFontSizes, preferencesStore.setFontSize)}
            />
          }
        />
        <SettingsItem
          title="聊天宽度"
          description="选择消息面板宽度"
          last
          control={
            <SettingsSelect
              label="聊天宽度"
              value={labelOf(kChatWidths, prefs.chatWidth) ?? "默认"}
              options={Object.keys(kChatWidths)}
              onChange={pick(kChatWidths, preferencesStore.setChatWidth)}
            />
          }
        />
      </SettingsCard>
      <SettingsCard>
        <SettingsItem
          title="产出预览"
          badge={kNotOpenBadge}
          description="画布/HTML 产出的默认展示位置"
          last
          control={<SettingsSelect label="产出预览" value="窗口" options={[]} disabled />}
        />
      </SettingsCard>
      <SettingsCard>
        <SettingsItem
          title="提示补全"
          badge={kNotOpenBadge}
          description="输入时显示智能补全建议"
          control={<SettingsSwitch label="提示补全" checked={false} />}
        />
        <SettingsItem
          title="工具调用默认展开"
          badge={kNotOpenBadge}
          description="工具执行时默认展开内部过程"
          control={<SettingsSwitch label="工具调用默认展开" checked={false} />}
        />
        <SettingsItem
          title="IM 频道工具调用可见"
          badge={kNotOpenBadge}
          description="即时消息频道中显示工具执行状态"
          control={<SettingsSwitch label="IM 频道工具调用可见" checked={false} />}
        />
        <SettingsItem
          title="重复工具自动批准"
          badge={kNotOpenBadge}
          description="同一会话中相同工具调用自动放行"
          last
          control={<SettingsSwitch label="重复工具自动批准" checked={false} />}
        />
      </SettingsCard>
      <SettingsCard>
        <SettingsItem
          title="关闭窗口"
          badge={kNotOpenBadge}
          description="点击关闭按钮时的行为"
          control={<SettingsSelect label="关闭窗口" value="询问" options={[]} disabled />}
        />
        <SettingsItem
          title="隐私设置"
          badge={kNotOpenBadge}
          description={
            <>
              使用数据上报 ·{" "}
              <button
                type="button"
                className="q-settings-link"
                onClick={() => showNotice("隐私政策内容待添加")}
              >
                隐私政策
              </button>
              。
            </>
          }
          last
          control={<SettingsSelect label="隐私设置" value="同意" options={[]} disabled />}
        />
      </SettingsCard>
    </>
  );
}
