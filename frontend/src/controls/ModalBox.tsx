// The frame of every dialog over the page: a backdrop and the box on it, which keeps the focus
// while open (`useModal`). A press on the backdrop itself calls `onBackdrop`; Escape calls
// `onEscape` (without it, Escape does nothing while the box is open).
import { type CSSProperties, type ReactNode, useRef } from "react";
import { useModal } from "./useModal";

export interface ModalBoxProps {
  label: string | undefined;
  // "alertdialog" for a question that asks before an action.
  role?: "dialog" | "alertdialog";
  className: string;
  backdropClassName: string;
  onBackdrop?: (() => void) | undefined;
  onEscape: (() => void) | undefined;
  style?: CSSProperties;
  children: ReactNode;
}

export function ModalBox(props: ModalBoxProps) {
  const box = useRef<HTMLDivElement>(null);
  useModal(box, true, { onEscape: props.onEscape });
  return (
    <div
      className={props.backdropClassName}
      onClick={(event) => event.target === event.currentTarget && props.onBackdrop?.()}
    >
      <div
        ref={box}
        tabIndex={-1}
        className={props.className}
        role={props.role ?? "dialog"}
        aria-modal="true"
        aria-label={props.label}
        style={props.style}
      >
        {props.children}
      </div>
    </div>
  );
}
