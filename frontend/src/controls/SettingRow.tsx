import type { ReactNode } from "react";

export interface SettingRowProps {
  label: ReactNode;
  desc?: ReactNode;
  control?: ReactNode;
  last?: boolean;
}

// A labelled settings row with its control on the right.
export function SettingRow({ label, desc, control, last = false }: SettingRowProps) {
  return (
    <div className={last ? "q-setting-row is-last" : "q-setting-row"}>
      <div className="q-setting-text">
        <div className="q-setting-label">{label}</div>
        {desc !== undefined && desc !== null && desc !== "" && <div className="q-setting-desc">{desc}</div>}
      </div>
      {control !== undefined && <div className="q-setting-control">{control}</div>}
    </div>
  );
}
