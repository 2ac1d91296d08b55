// The settings page's own controls: the select menu, the item row with its badge, cards, tab
// headings, small buttons and the notice pill. Switches are the shared ToggleSwitch.
import { useState, type ReactNode } from "react";
import { CheckIcon, ChevronDownIcon } from "../../controls/icons";
import { SettingRow } from "../../controls/SettingRow";
import { ToggleSwitch } from "../../controls/ToggleSwitch";
import { useEscape } from "../../lib/useEscape";

// Shown on settings that nothing carries out yet; their control is disabled.
export const kNotOpenBadge = "暂未开放";

export interface SettingsSelectProps {
  value: string;
  options: readonly string[];
  onChange?: (option: string) => void;
  disabled?: boolean;
  label?: string;
}

// A button with the shown value; its menu lists the options, the shown one checked.
export function SettingsSelect({ value, options, onChange, disabled = false, label }: SettingsSelectProps) {
  const [open, setOpen] = useState(false);
  useEscape(open, () => setOpen(false));
  return (
    <div className="q-settings-select">
      <button
        type="button"
        className="q-settings-select-button"
        aria-haspopup="menu"
        aria-expanded={open}
        aria-label={label}
        disabled={disabled}
        title={disabled ? kNotOpenBadge : undefined}
        onClick={() => setOpen(!open)}
      >
        <span>{value}</span>
        <ChevronDownIcon size={14} />
      </button>
      {open && (
        <>
          <div className="q-settings-layer" onClick={() => setOpen(false)} />
          <div className="q-settings-menu" role="menu">
            {options.map((option) => (
              <button
                key={option}
                type="button"
                role="menuitemradio"
                aria-checked={option === value}
                className="q-settings-menu-item"
                onClick={() => {
                  setOpen(false);
                  onChange?.(option);
                }}
              >
                <span>{option}</span>
                {option === value && <CheckIcon size={14} />}
              </button>
            ))}
          </div>
        </>
      )}
    </div>
  );
}

export interface SettingsSwitchProps {
  checked: boolean;
  onChange?: (checked: boolean) => void;
  disabled?: boolean;
  label: string;
}

export function SettingsSwitch({ checked, onChange, disabled = false, label }: SettingsSwitchProps) {
  return (
    <ToggleSwitch
      checked={checked}
      disabled={disabled || !onChange}
      label={label}
      onChange={(next) => onChange?.(next)}
    />
  );
}

export interface SettingsItemProps {
  title: string;
  badge?: string;
  description?: ReactNode;
  control?: ReactNode;
  last?: boolean;
}

export function SettingsItem({ title, badge, description, control, last }: SettingsItemProps) {
  const label = (
    <span className="q-settings-item-title">
      {title}
      {badge !== undefined && <span className="q-settings-badge">{badge}</span>}
    </span>
  );
  return <SettingRow label={label} desc={description} control={control} last={last} />;
}

export function SettingsCard({ children, className }: { children: ReactNode; className?: string }) {
  return (
    <section className={className ? `q-settings-card ${className}` : "q-settings-card"}>{children}</section>
  );
}

export function TabHeading({ title, description }: { title: string; description?: string }) {
  return (
    <header className="q-settings-heading">
      <h1>{title}</h1>
      {description !== undefined && <p>{description}</p>}
    </header>
  );
}

export interface SettingsButtonProps {
  children: ReactNode;
  onClick?: () => void;
  small?: boolean;
  danger?: boolean;
  disabled?: boolean;
  icon?: ReactNode;
  title?: string;
}

// A secondary button (small, with a leading icon, can be disabled), or a red text button.
export function SettingsButton({
  children,
  onClick,
  small,
  danger,
  disabled,
  icon,
  title,
}: SettingsButtonProps) {
  const classes = ["q-settings-button", small ? "is-small" : "", danger ? "is-danger" : ""].filter(Boolean);
  return (
    <button
      type="button"
      className={classes.join(" ")}
      disabled={disabled || !onClick}
      title={title ?? (onClick ? undefined : kNotOpenBadge)}
      onClick={onClick}
    >
      {icon}
      {children}
    </button>
  );
}

// The dark pill at the bottom centre of the window.
export function NoticePill({ text }: { text: string | null }) {
  if (text === null) return null;
  return (
    <div className="q-notice-pill" role="status">
      {text}
    </div>
  );
}
