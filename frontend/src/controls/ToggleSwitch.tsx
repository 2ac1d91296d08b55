export interface ToggleSwitchProps {
  checked: boolean;
  disabled?: boolean;
  onChange: (checked: boolean) => void;
  // The switch's accessible name and tooltip.
  label?: string;
}

// An on/off switch; a click asks for the opposite state.
export function ToggleSwitch({ checked, disabled = false, onChange, label }: ToggleSwitchProps) {
  const classes = ["q-toggle", checked ? "is-on" : "", disabled ? "is-disabled" : ""].filter(Boolean);
  return (
    <button
      type="button"
      role="switch"
      aria-checked={checked}
      aria-disabled={disabled}
      aria-label={label}
      title={label}
      className={classes.join(" ")}
      onClick={() => {
        if (!disabled) onChange(!checked);
      }}
    >
      <span className="q-toggle-knob" />
    </button>
  );
}
