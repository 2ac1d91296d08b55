// The row of sub-tabs of the knowledge and LAN tabs; the chosen one is highlighted.
import type { ComponentType } from "react";
import type { IconProps } from "../../../controls/icons";

export interface SubTab<K extends string> {
  key: K;
  label: string;
  icon?: ComponentType<IconProps>;
}

export function SubTabs<K extends string>({
  tabs,
  value,
  onChange,
}: {
  tabs: readonly SubTab<K>[];
  value: K;
  onChange: (key: K) => void;
}) {
  return (
    <div className="q-tp-subtabs" role="tablist">
      {tabs.map((tab) => (
        <button
          key={tab.key}
          type="button"
          role="tab"
          aria-selected={value === tab.key}
          className="q-tp-subtab"
          onClick={() => onChange(tab.key)}
        >
          {tab.icon && <tab.icon size={12} />}
          {tab.label}
        </button>
      ))}
    </div>
  );
}
