// A row of tabs, each a label with an optional icon; the chosen one is selected. The row and
// its tabs take the page's own classes.
import type { ComponentType } from "react";
import type { IconProps } from "./icons";

export interface Tab<K extends string> {
  key: K;
  label: string;
  icon?: ComponentType<IconProps>;
}

export function TabRow<K extends string>({
  tabs,
  value,
  onChange,
  className,
  tabClassName,
}: {
  tabs: readonly Tab<K>[];
  value: K;
  onChange: (key: K) => void;
  className: string;
  tabClassName: string;
}) {
  return (
    <div className={className} role="tablist">
      {tabs.map((tab) => (
        <button
          key={tab.key}
          type="button"
          role="tab"
          aria-selected={value === tab.key}
          className={tabClassName}
          onClick={() => onChange(tab.key)}
        >
          {tab.icon && <tab.icon size={12} />}
          {tab.label}
        </button>
      ))}
    </div>
  );
}
