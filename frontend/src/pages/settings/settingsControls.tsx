// The settings page's own controls: the select menu, the item row with its badge, cards, tab
// headings and small buttons. Switches are the shared ToggleSwitch, the notice the shared pill.
import type { ReactNode } from "react";
import { SelectMenu } from "../../controls/SelectMenu";
import { SettingRow } from "../../controls/SettingRow";
import { ToggleSwitch } from "../../controls/ToggleSwitch";

import { kNotOpenBadge, type DisabledOption } from "./settingsOptions";
import { Badge } from "../../controls/Badge";

export { kNotOpenBadge } from "./settingsOptions";

export interface SettingsSelectProps {
  value: string;
  options: readonly string[];
  onChange?: (option: string) => void;
  disabled?: boolean;
  label?: string;
}

// A button with the shown value; its list holds the options, the shown one checked, lined up with
// the button's right edge.
export function SettingsSelect({ value, options, onChange, disabled = false, label }: SettingsSelectProps) {
  return (
    <SelectMenu
      className="q-settings-select-button"
      label={label ?? value}
      value={value}
      options={options.map((option) => ({ value: option, label: option }))}
      onChange={onChange}
      disabled={disabled}
      title={disabled ? kNotOpenBadge : undefined}
      align="end"
    />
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
      {badge !== undefined && <Badge shape="tag">{badge}</Badge>}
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
    <header className="q-page-head is-tab q-settings-heading">
      <div>
        <h1>{title}</h1>
        {description !== undefined && <p>{description}</p>}
      </div>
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

function DisabledControlOf({ option }: { option: DisabledOption }) {
  const { control } = option;
  if (control.kind === "switch")
    return <SettingsSwitch label={control.label ?? option.title} checked={false} />;
  if (control.kind === "select") {
    return <SettingsSelect label={option.title} value={control.value} options={[]} disabled />;
  }
  const buttons = control.labels.map((label) => (
    <SettingsButton key={label} small>
      {label}
    </SettingsButton>
  ));
  return buttons.length === 1 ? buttons[0] : <span className="q-settings-inline">{buttons}</span>;
}

// A setting that nothing carries out yet; `description` replaces the option's own text.
export function DisabledItem({
  option,
  last,
  description,
}: {
  option: DisabledOption;
  last?: boolean;
  description?: ReactNode;
}) {
  return (
    <SettingsItem
      title={option.title}
      badge={option.badge ?? kNotOpenBadge}
      description={description ?? option.description}
      last={last}
      control={<DisabledControlOf option={option} />}
    />
  );
}

export function DisabledCard({ options }: { options: readonly DisabledOption[] }) {
  return (
    <SettingsCard>
      {options.map((option, index) => (
        <DisabledItem key={option.title} option={option} last={index === options.length - 1} />
      ))}
    </SettingsCard>
  );
}
