// Display preferences and the theme choice, with the setters the menus call.
import { api } from "../api/commands";
import { signal } from "../lib/signal";
import { readItem, writeItem } from "../lib/storage";
import { isObject } from "../lib/json";
import { applyTheme, kThemeKey, readStoredTheme, type ThemeId } from "./themes";

export type Language = "zh-CN" | "en";
export type FontStyle = "default" | "sans" | "serif";
export type FontSize = "small" | "medium" | "large";
export type ChatWidth = "default" | "wide";
export type GroupBy = "date";
export type SortBy = "recency" | "name" | "created";
export type LastActivity = "all" | "today" | "week" | "month";

export interface DisplayPreferences {
  language: Language;
  fontStyle: FontStyle;
  fontSize: FontSize;
  chatWidth: ChatWidth;
  groupBy: GroupBy;
  sortBy: SortBy;
  lastActivity: LastActivity;
}

export interface Choice<T extends string> {
  value: T;
  label: string;
}

// Each key's values with their labels, default first.
export const kPreferenceChoices = {
  language: [
    { value: "zh-CN", label: "中文" },
    { value: "en", label: "English" },
  ] as Choice<Language>[],
  fontStyle: [
    { value: "default", label: "默认" },
    { value: "sans", label: "无衬线" },
    { value: "serif", label: "衬线" },
  ] as Choice<FontStyle>[],
  fontSize: [
    { value: "small", label: "小" },
    { value: "medium", label: "中" },
    { value: "large", label: "大" },
  ] as Choice<FontSize>[],
  chatWidth: [
    { value: "default", label: "默认" },
    { value: "wide", label: "宽屏" },
  ] as Choice<ChatWidth>[],
  groupBy: [{ value: "date", label: "按时间" }] as Choice<GroupBy>[],
  sortBy: [
    { value: "recency", label: "最近更新" },
    { value: "name", label: "名称" },
    { value: "created", label: "创建时间" },
  ] as Choice<SortBy>[],
  lastActivity: [
    { value: "all", label: "全部" },
    { value: "today", label: "今天" },
    { value: "week", label: "本周" },
    { value: "month", label: "本月" },
  ] as Choice<LastActivity>[],
};

// The font-style entry as the menu lists it (the value label is "默认").
export const kDefaultFontStyleMenuLabel = "默认（无衬线）";

export const kDefaultPreferences: DisplayPreferences = {
  language: "zh-CN",
  fontStyle: "default",
  fontSize: "medium",
  chatWidth: "default",
  groupBy: "date",
  sortBy: "recency",
  lastActivity: "all",
};

export const kPreferencesKey = "quenlow-preferences";

// The defaults overlaid with the stored keys that hold one of their values.
export function loadPreferences(): DisplayPreferences {
  const prefs: DisplayPreferences = { ...kDefaultPreferences };
  const text = readItem(kPreferencesKey);
  if (!text) return prefs;
  let stored: unknown;
  try {
    stored = JSON.parse(text);
  } catch {
    return prefs;
  }
  if (!isObject(stored)) return prefs;
  for (const key of Object.keys(kPreferenceChoices) as (keyof DisplayPreferences)[]) {
    const value = stored[key];
    if ((kPreferenceChoices[key] as Choice<string>[]).some((c) => c.value === value)) {
      (prefs as unknown as Record<string, unknown>)[key] = value;
    }
  }
  return prefs;
}

export function applyTypography(prefs: DisplayPreferences): void {
  const root = document.documentElement;
  root.setAttribute("data-font-style", prefs.fontStyle);
  root.setAttribute("data-font-size", prefs.fontSize);
  root.setAttribute("data-chat-width", prefs.chatWidth);
}

const preferences = signal<DisplayPreferences>(loadPreferences());
const theme = signal<ThemeId>(readStoredTheme());
const language = signal<Language>(preferences.get().language);

export function applyStoredPreferences(): void {
  const prefs = loadPreferences();
  preferences.set(prefs);
  applyTypography(prefs);
  language.set(prefs.language);
}

// Stores an app setting in the back end; failures are ignored.
export async function saveAppSetting(key: string, value: string): Promise<void> {
  try {
    await api.settings.set({ key, value });
  } catch {
    // ignored
  }
}

function storePreferences(next: DisplayPreferences): void {
  writeItem(kPreferencesKey, JSON.stringify(next));
  preferences.set(next);
}

function update<K extends keyof DisplayPreferences>(key: K, value: DisplayPreferences[K]) {
  const next = { ...preferences.get(), [key]: value };
  storePreferences(next);
  return next;
}

export const preferencesStore = {
  preferences,
  theme,
  language,
  setLanguage(value: Language) {
    update("language", value);
    language.set(value);
    void saveAppSetting("language", value);
  },
  setTheme(id: ThemeId) {
    theme.set(id);
    writeItem(kThemeKey, id);
    applyTheme(id);
    void saveAppSetting("theme", id);
  },
  setFontStyle(value: FontStyle) {
    applyTypography(update("fontStyle", value));
  },
  setFontSize(value: FontSize) {
    applyTypography(update("fontSize", value));
  },
  setChatWidth(value: ChatWidth) {
    applyTypography(update("chatWidth", value));
  },
  setGroupBy(value: GroupBy) {
    update("groupBy", value);
  },
  setSortBy(value: SortBy) {
    update("sortBy", value);
  },
  setLastActivity(value: LastActivity) {
    update("lastActivity", value);
  },
};
