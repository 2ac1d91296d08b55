// The two menus at the sidebar's foot: the list options (group, sort, activity) and the
// account menu (settings, display preferences, update check, sign-out). Both open upwards from
// their button over a transparent layer that closes them; flyouts open on hover or click.
import { useState, type ReactNode } from "react";
import {
  CheckIcon,
  ChevronRightIcon,
  LogoutIcon,
  PaletteIcon,
  SettingsIcon,
  UpdateIcon,
} from "../controls/icons";
import { useSignal } from "../lib/signal";
import {
  kDefaultFontStyleMenuLabel,
  kPreferenceChoices,
  preferencesStore,
  type Choice,
  type DisplayPreferences,
  type Language,
} from "../theme/preferences";
import { kThemes, type ThemeId } from "../theme/themes";
import type { MenuAnchor } from "./menuPlacement";

// One choice list of a flyout; `separatorAfter` draws a line after that entry.
export interface FlyoutEntry<T extends string> extends Choice<T> {
  separatorAfter?: boolean;
}

export function FloatingMenu({
  anchor,
  width,
  label,
  onClose,
  children,
}: {
  anchor: MenuAnchor;
  width: number;
  label: string;
  onClose: () => void;
  children: ReactNode;
}) {
  return (
    <>
      <div className="q-menu-layer" onClick={onClose} />
      <div
        className="q-popover q-popmenu q-sidebar-menu"
        role="menu"
        aria-label={label}
        style={{ left: anchor.left, bottom: anchor.bottom, width }}
      >
        {children}
      </div>
    </>
  );
}

// A menu row whose flyout of choices opens on hover or click; the current value shows beside
// the label and carries a check mark in the flyout.
export function Flyout<T extends string>({
  label,
  entries,
  value,
  valueLabel,
  open,
  onOpen,
  onClose,
  onChoose,
}: {
  label: string;
  entries: readonly FlyoutEntry<T>[];
  value: T;
  valueLabel?: string;
  open: boolean;
  onOpen: () => void;
  onClose: () => void;
  onChoose: (value: T) => void;
}) {
  const shown = valueLabel ?? entries.find((e) => e.value === value)?.label ?? "";
  return (
    <div className="q-flyout" onMouseEnter={onOpen} onMouseLeave={onClose}>
      <button
        type="button"
        role="menuitem"
        aria-haspopup="menu"
        aria-expanded={open}
        className="q-menu-entry"
        onClick={() => (open ? onClose() : onOpen())}
      >
        <span className="q-menu-entry-label">{label}</span>
        <span className="q-menu-entry-value">{shown}</span>
        <ChevronRightIcon size={12} className="q-menu-entry-chevron" />
      </button>
      {open && (
        <div className="q-popover q-popmenu q-flyout-panel" role="menu" aria-label={label}>
          {entries.map((entry) => (
            <div key={entry.value}>
              <button
                type="button"
                role="menuitemradio"
                aria-checked={entry.value === value}
                className="q-menu-entry"
                onClick={() => onChoose(entry.value)}
              >
                <span className="q-menu-entry-label">{entry.label}</span>
                {entry.value === value && <CheckIcon size={13} className="q-menu-entry-check" />}
              </button>
              {entry.separatorAfter && <div className="q-menu-divider" role="separator" />}
            </div>
          ))}
        </div>
      )}
    </div>
  );
}

// One flyout row of a menu, as data: its choices, the current value and the setter.
export interface FlyoutRow<T extends string = string> {
  name: string;
  label: string;
  entries: readonly FlyoutEntry<T>[];
  value: T;
  valueLabel?: string;
  onChoose: (value: T) => void;
}

// A row of any choice type, for a table of rows of different types.
const row = <T extends string>(r: FlyoutRow<T>): FlyoutRow => r as unknown as FlyoutRow;

// A list of flyout rows, at most one open at a time.
function FlyoutRows({ rows }: { rows: readonly FlyoutRow[] }) {
  const [open, setOpen] = useState<string | null>(null);
  return rows.map(({ name, ...flyout }) => (
    <Flyout
      key={name}
      {...flyout}
      open={open === name}
      onOpen={() => setOpen(name)}
      onClose={() => setOpen((current) => (current === name ? null : current))}
    />
  ));
}

export function listOptionRows(prefs: DisplayPreferences): FlyoutRow[] {
  return [
    row({
      name: "group",
      label: "分组方式",
      entries: kPreferenceChoices.groupBy,
      value: prefs.groupBy,
      onChoose: preferencesStore.setGroupBy,
    }),
    row({
      name: "sort",
      label: "排序方式",
      entries: kPreferenceChoices.sortBy,
      value: prefs.sortBy,
      onChoose: preferencesStore.setSortBy,
    }),
    row({
      name: "activity",
      label: "最近活动",
      entries: kPreferenceChoices.lastActivity,
      value: prefs.lastActivity,
      onChoose: preferencesStore.setLastActivity,
    }),
  ];
}

export function ListOptionsMenu({ anchor, onClose }: { anchor: MenuAnchor; onClose: () => void }) {
  const prefs = useSignal(preferencesStore.preferences);
  return (
    <FloatingMenu anchor={anchor} width={190} label="分组方式" onClose={onClose}>
      <FlyoutRows rows={listOptionRows(prefs)} />
    </FloatingMenu>
  );
}

const kThemeOrder: ThemeId[] = [
  "style-pink",
  "style-purple",
  "style-blue",
  "style-green",
  "style-parchment",
  "light",
  "dark",
  "system",
];
export const kThemeEntries: FlyoutEntry<ThemeId>[] = kThemeOrder.map((id) => ({
  value: id,
  label: kThemes.find((t) => t.id === id)!.label,
  separatorAfter: id === "style-parchment",
}));

const kFontStyleEntries = kPreferenceChoices.fontStyle.map((c) =>
  c.value === "default" ? { ...c, label: kDefaultFontStyleMenuLabel } : c,
);

export function preferenceRows(prefs: DisplayPreferences, theme: ThemeId, language: Language): FlyoutRow[] {
  return [
    row({
      name: "language",
      label: "语言",
      entries: kPreferenceChoices.language,
      value: language,
      onChoose: preferencesStore.setLanguage,
    }),
    row({
      name: "theme",
      label: "主题",
      entries: kThemeEntries,
      value: theme,
      onChoose: preferencesStore.setTheme,
    }),
    row({
      name: "font",
      label: "字体设置",
      entries: kFontStyleEntries,
      value: prefs.fontStyle,
      valueLabel: kPreferenceChoices.fontStyle.find((c) => c.value === prefs.fontStyle)?.label,
      onChoose: preferencesStore.setFontStyle,
    }),
    row({
      name: "size",
      label: "字号大小",
      entries: kPreferenceChoices.fontSize,
      value: prefs.fontSize,
      onChoose: preferencesStore.setFontSize,
    }),
    row({
      name: "width",
      label: "对话宽度",
      entries: kPreferenceChoices.chatWidth,
      value: prefs.chatWidth,
      onChoose: preferencesStore.setChatWidth,
    }),
  ];
}

function PreferencesPanel() {
  const prefs = useSignal(preferencesStore.preferences);
  const theme = useSignal(preferencesStore.theme);
  const language = useSignal(preferencesStore.language);
  return (
    <div className="q-popover q-popmenu q-flyout-panel" role="menu" aria-label="偏好设置">
      <FlyoutRows rows={preferenceRows(prefs, theme, language)} />
    </div>
  );
}

export interface AccountMenuProps {
  anchor: MenuAnchor;
  onClose: () => void;
  onSettings: () => void;
  onSignOut: () => void;
  // The update panel shown beside the menu, when there is one, given the step that closes it.
  updatePanel?: (onClose: () => void) => ReactNode;
}

type AccountPanel = "preferences" | "update";

// An account-menu row that opens a panel beside the menu on hover or click.
function PanelRow({
  label,
  icon,
  popup,
  open,
  onOpen,
  onLeave,
  children,
}: {
  label: string;
  icon: ReactNode;
  popup: "menu" | "dialog";
  open: boolean;
  onOpen: (open: boolean) => void;
  onLeave: () => void;
  children: ReactNode;
}) {
  return (
    <div className="q-flyout" onMouseEnter={() => onOpen(true)} onMouseLeave={onLeave}>
      <button
        type="button"
        role="menuitem"
        aria-haspopup={popup}
        aria-expanded={open}
        className="q-menu-entry"
        onClick={() => onOpen(!open)}
      >
        <span className="q-menu-entry-icon">{icon}</span>
        <span className="q-menu-entry-label">{label}</span>
        <ChevronRightIcon size={12} className="q-menu-entry-chevron" />
      </button>
      {open && children}
    </div>
  );
}

export function AccountMenu({ anchor, onClose, onSettings, onSignOut, updatePanel }: AccountMenuProps) {
  const [panel, setPanel] = useState<AccountPanel | null>(null);
  const rowOf = (which: AccountPanel) => ({
    open: panel === which,
    onOpen: (open: boolean) => setPanel(open ? which : null),
    onLeave: () => setPanel((current) => (current === which ? null : current)),
  });
  return (
    <FloatingMenu anchor={anchor} width={220} label="账户菜单" onClose={onClose}>
      <button type="button" role="menuitem" className="q-menu-entry" onClick={onSettings}>
        <span className="q-menu-entry-icon">
          <SettingsIcon size={14} />
        </span>
        <span className="q-menu-entry-label">设置</span>
      </button>
      <PanelRow label="偏好设置" icon={<PaletteIcon size={14} />} popup="menu" {...rowOf("preferences")}>
        <PreferencesPanel />
      </PanelRow>
      <PanelRow label="检查更新" icon={<UpdateIcon size={14} />} popup="dialog" {...rowOf("update")}>
        {updatePanel && <div className="q-flyout-panel is-wide">{updatePanel(() => setPanel(null))}</div>}
      </PanelRow>
      <div className="q-menu-divider" role="separator" />
      <button type="button" role="menuitem" className="q-menu-entry" data-danger="true" onClick={onSignOut}>
        <span className="q-menu-entry-icon">
          <LogoutIcon size={14} />
        </span>
        <span className="q-menu-entry-label">退出登录</span>
      </button>
    </FloatingMenu>
  );
}
