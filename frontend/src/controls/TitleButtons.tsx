// The buttons of the page's title bars, as data: a pill with its text, an icon button, or a
// window button; one table of them maps to one component each.
import type { ReactNode } from "react";
import { CloseIcon, MaximizeIcon, MinimizeIcon } from "./icons";
import { kWindowActions } from "./windowActions";

export interface TitleButtonSpec {
  key: string;
  kind: "pill" | "icon" | "window";
  // A pill's text; the accessible name of the other kinds.
  label: string;
  icon: ReactNode;
  onClick: () => void;
  // The tooltip, the label by default; `quiet` drops it (a button whose panel is open shows
  // none, which would lie over the panel's head).
  title?: string;
  quiet?: boolean;
  pressed?: boolean;
  // A mark behind the icon or text: a dot or a count.
  mark?: ReactNode;
  className?: string;
}

const kKindClass: Record<TitleButtonSpec["kind"], string> = {
  pill: "q-titlebar-pill",
  icon: "q-icon-button q-titlebar-button",
  window: "q-window-button",
};

export function TitleButton({ spec }: { spec: TitleButtonSpec }) {
  const pill = spec.kind === "pill";
  return (
    <button
      type="button"
      className={spec.className ? `${kKindClass[spec.kind]} ${spec.className}` : kKindClass[spec.kind]}
      title={spec.quiet ? undefined : (spec.title ?? spec.label)}
      aria-label={pill ? undefined : spec.label}
      aria-pressed={spec.pressed}
      onClick={spec.onClick}
    >
      {spec.icon}
      {pill && spec.label}
      {spec.mark}
    </button>
  );
}

export function TitleButtons({ buttons }: { buttons: readonly (TitleButtonSpec | false)[] }) {
  return buttons.map((spec) => spec && <TitleButton key={spec.key} spec={spec} />);
}

export const kWindowButtons: readonly TitleButtonSpec[] = [
  {
    key: "minimize",
    kind: "window",
    label: "最小化",
    icon: <MinimizeIcon size={14} />,
    onClick: kWindowActions.minimize,
  },
  {
    key: "maximize",
    kind: "window",
    label: "最大化/还原",
    icon: <MaximizeIcon size={12} />,
    onClick: kWindowActions.toggleMaximize,
  },
  {
    key: "close",
    kind: "window",
    label: "关闭",
    icon: <CloseIcon size={14} />,
    onClick: kWindowActions.close,
    className: "is-close",
  },
];

// Minimise, maximise/restore and close the window the page runs in.
export const WindowButtons = () => <TitleButtons buttons={kWindowButtons} />;
