export interface ToggleSwitchProps {
  checked: boolean;
  disabled?: boolean;
  onChange: (checked: boolean) => void;
}

// An on/off switch; a click asks for the opposite state.
export function ToggleSwitch({ checked, disabled = false, onChange }: ToggleSwitchProps) {
  const classes = ["q-toggle", checked ? "is-on" : "", disabled ? "is-disabled" : ""].filter(Boolean);
  return (
    <button
      type="button"
      role="switch"
      aria-checked={checked}
      aria-disabled={disabled}
      className={classes.join(" ")}
      onClick={() => {
        if (!disabled) onChange(!checked);
      }}
    >
      <span className="q-toggle-knob" />
    </button>
  );
}
