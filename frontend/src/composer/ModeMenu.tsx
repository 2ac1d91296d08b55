// The mode pill of the tool row with its menu of the six composer modes, and the option pills
// of the media modes: one pill-and-menu family over the rows of each option.
import type { ReactNode } from "react";
import {
  CheckIcon,
  ChevronDownIcon,
  MessageIcon,
  CodeIcon,
  BuildingIcon,
  ImageIcon,
  MusicIcon,
  VideoIcon,
} from "../controls/icons";
import type { WorkspaceMode } from "../layout/modeStore";
import { composerModes, rowOf, type OptionRow } from "./composerModes";
import { Badge } from "../controls/Badge";

export const modeIcons: Record<WorkspaceMode, (size: number) => ReactNode> = {
  chat: (size) => <MessageIcon size={size} />,
  code: (size) => <CodeIcon size={size} />,
  image: (size) => <ImageIcon size={size} />,
  music: (size) => <MusicIcon size={size} />,
  video: (size) => <VideoIcon size={size} />,
  company: (size) => <BuildingIcon size={size} />,
};

export interface OptionMenuProps {
  label: string;
  icon: ReactNode;
  rows: readonly OptionRow[];
  value: string;
  open: boolean;
  onToggle: () => void;
  onChoose: (id: string) => void;
  rowIcon?: (id: string) => ReactNode;
  // What follows the rows (the poster types of the image type menu).
  extra?: ReactNode;
  menuClass?: string;
}

// The pill that opens an option's menu: its icon, the current value's label (and mark), a chevron.
export function OptionPill(props: {
  // What the option is, before its value in the accessible name.
  label: string;
  value: string;
  icon: ReactNode;
  mark?: ReactNode;
  open: boolean;
  onToggle: () => void;
}) {
  return (
    <button
      type="button"
      className="q-outline-button q-composer-pill q-option-pill"
      aria-haspopup="menu"
      aria-expanded={props.open}
      aria-label={`${props.label}：${props.value}`}
      onClick={props.onToggle}
    >
      {props.icon}
      <span>{props.value}</span>
      {props.mark}
      <ChevronDownIcon size={12} />
    </button>
  );
}

// A pill with the current value's label and a menu above it of icon, label and description
// rows with a check at the current one; the backdrop closes it.
export function OptionMenu(props: OptionMenuProps) {
  const current = rowOf(props.rows, props.value);
  return (
    <div className="q-option-anchor">
      <OptionPill
        label={props.label}
        value={current.label}
        icon={props.rowIcon?.(current.id) ?? props.icon}
        open={props.open}
        onToggle={props.onToggle}
      />
      {props.open && (
        <>
          <div className="q-menu-layer" onClick={props.onToggle} />
          <div
            className={`q-popover q-composer-menu q-option-menu ${props.menuClass ?? ""}`}
            role="menu"
            aria-label={props.label}
          >
            {props.rows.map((row) => (
              <OptionEntry
                key={row.id}
                row={row}
                icon={props.rowIcon?.(row.id) ?? props.icon}
                checked={row.id === current.id}
                onChoose={() => props.onChoose(row.id)}
              />
            ))}
            {props.extra}
          </div>
        </>
      )}
    </div>
  );
}

export function OptionEntry(props: {
  row: OptionRow;
  icon?: ReactNode;
  checked: boolean;
  onChoose: () => void;
  mark?: string;
}) {
  return (
    <button
      type="button"
      role="menuitemradio"
      aria-checked={props.checked}
      className="q-menu-entry q-composer-menu-entry q-option-entry"
      onClick={props.onChoose}
    >
      {props.icon}
      <span className="q-option-text">
        <span className="q-option-label">
          {props.row.label}
          {props.mark && (
            <Badge shape="mark" tone="primary">
              {props.mark}
            </Badge>
          )}
        </span>
        <span className="q-option-desc">{props.row.description}</span>
      </span>
      {props.checked && <CheckIcon size={13} />}
    </button>
  );
}

export function ModeMenu(props: {
  mode: string;
  open: boolean;
  onToggle: () => void;
  onChoose: (mode: WorkspaceMode) => void;
}) {
  return (
    <OptionMenu
      label="模式"
      icon={null}
      rows={composerModes}
      value={props.mode}
      open={props.open}
      onToggle={props.onToggle}
      onChoose={(id) => props.onChoose(id as WorkspaceMode)}
      rowIcon={(id) => modeIcons[id as WorkspaceMode](14)}
      menuClass="q-mode-menu"
    />
  );
}
