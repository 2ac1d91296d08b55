// A floating panel over a layer that closes it when pressed: a picker, a card, a title bar's
// panel. `className` names the panel's own (its place comes from `style`).
import type { CSSProperties, ReactNode, Ref } from "react";

export function PopoverDialog(props: {
  // The panel's accessible name.
  label: string | undefined;
  className: string;
  onClose: () => void;
  // The layer's own class beside q-menu-layer.
  layerClassName?: string;
  style?: CSSProperties;
  panelRef?: Ref<HTMLDivElement>;
  children: ReactNode;
}) {
  return (
    <>
      <div
        className={props.layerClassName ? `q-menu-layer ${props.layerClassName}` : "q-menu-layer"}
        onClick={props.onClose}
      />
      <div
        ref={props.panelRef}
        className={`q-popover ${props.className}`}
        role="dialog"
        aria-label={props.label}
        style={props.style}
      >
        {props.children}
      </div>
    </>
  );
}
