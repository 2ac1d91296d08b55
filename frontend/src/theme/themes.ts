// Colour themes: the stored choice, and applying it to the root element.
import { readItem } from "../lib/storage";

export type ThemeId =
  | "light"
  | "dark"
  | "system"
  | "style-pink"
  | "style-purple"
  | "style-blue"
  | "style-green"
  | "style-parchment";

export interface ThemeInfo {
  id: ThemeId;
  label: string;
  // The data-theme value and colour scheme; "system" follows the OS.
  scheme: "light" | "dark" | "system";
}

export const kThemes: readonly ThemeInfo[] = [
  { id: "light", label: "亮色", scheme: "light" },
  { id: "dark", label: "暗色", scheme: "dark" },
  { id: "system", label: "跟随系统", scheme: "system" },
  { id: "style-pink", label: "粉色", scheme: "light" },
  { id: "style-purple", label: "紫色", scheme: "dark" },
  { id: "style-blue", label: "蓝色", scheme: "dark" },
  { id: "style-green", label: "绿色", scheme: "light" },
  { id: "style-parchment", label: "羊皮纸", scheme: "light" },
];

export const kThemeKey = "quenlow-theme";
const kDarkQuery = "(prefers-color-scheme: dark)";

export function isThemeId(value: unknown): value is ThemeId {
  return kThemes.some((t) => t.id === value);
}

// The stored theme id; anything else (absent, unknown, unreadable) reads as "system".
export function readStoredTheme(): ThemeId {
  const stored = readItem(kThemeKey);
  return isThemeId(stored) ? stored : "system";
}

function systemPrefersDark(): boolean {
  try {
    return window.matchMedia?.(kDarkQuery).matches ?? false;
  } catch {
    return false;
  }
}

export function applyTheme(id: ThemeId): void {
  const info = kThemes.find((t) => t.id === id) ?? kThemes[2]!;
  let dataTheme: string;
  let scheme: "light" | "dark";
  if (info.scheme === "system") {
    scheme = systemPrefersDark() ? "dark" : "light";
    dataTheme = scheme;
  } else {
    scheme = info.scheme;
    dataTheme = info.id;
  }
  const root = document.documentElement;
  root.setAttribute("data-theme", dataTheme);
  root.style.colorScheme = scheme;
}

// Re-applies the stored theme whenever the OS switches between light and dark.
// Answers the function that stops watching.
export function watchSystemTheme(): () => void {
  let query: MediaQueryList;
  try {
    if (typeof window.matchMedia !== "function") return () => {};
    query = window.matchMedia(kDarkQuery);
  } catch {
    return () => {};
  }
  const onChange = () => applyTheme(readStoredTheme());
  query.addEventListener("change", onChange);
  return () => query.removeEventListener("change", onChange);
}
