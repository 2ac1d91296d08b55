// A floating panel over a layer that closes it when pressed: a picker, a card, a title bar's
// panel. `className` names the panel's own (its place comes from `style`). It keeps the focus
// while open (`useModal`); Escape closes it like the layer.
import { type CSSProperties, type ReactNode, type Ref, useImperativeHandle, useRef } from "react";
import { useModal } from "./useModal";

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
  const panel = useRef<HTMLDivElement>(null);
  useImperativeHandle(props.panelRef, () => panel.current!, []);
  useModal(panel, true, { onEscape: props.onClose });
  return (
    <>
      <div
        className={props.layerClassName ? `q-menu-layer ${props.layerClassName}` : "q-menu-layer"}
        onClick={props.onClose}
      />
      <div
        ref={panel}
        tabIndex={-1}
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
