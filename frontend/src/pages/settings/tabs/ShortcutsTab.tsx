// "快捷键": the listed shortcuts, searchable by label, and the selected one's binding. Changing
// a binding is not open yet.
import { useMemo, useState } from "react";
import { SearchField } from "../../../controls/SearchField";
import { kNotOpenBadge, SettingsButton } from "../settingsControls";
import { filterShortcuts, shortcutList } from "../settingsTabs";

export function ShortcutsTab() {
  const [query, setQuery] = useState("");
  const [selectedId, setSelectedId] = useState("search");
  const shown = useMemo(() => filterShortcuts(query), [query]);
  const selected = shortcutList.find((s) => s.id === selectedId) ?? shortcutList[0]!;
  return (
    <div className="q-shortcuts">
      <div className="q-card q-shortcuts-list">
        <SearchField
          label="搜索动作"
          placeholder="搜索动作…"
          value={query}
          onChange={setQuery}
          className="q-shortcuts-search"
        />
        {shown.map((shortcut) => (
          <button
            key={shortcut.id}
            type="button"
            className="q-row-button q-shortcuts-row"
            aria-pressed={shortcut.id === selected.id}
            onClick={() => setSelectedId(shortcut.id)}
          >
            <span>{shortcut.label}</span>
            <kbd className="q-keycap">{shortcut.binding}</kbd>
          </button>
        ))}
      </div>
      <div className="q-shortcuts-detail">
        <h2>{selected.label}</h2>
        <p className="q-shortcuts-caption">当前绑定</p>
        <kbd className="q-keycap is-large">{selected.binding}</kbd>
        <div className="q-shortcuts-actions">
          <SettingsButton title={kNotOpenBadge}>更改</SettingsButton>
          <SettingsButton danger title={kNotOpenBadge}>
            恢复默认
          </SettingsButton>
        </div>
      </div>
    </div>
  );
}
