// A dialog over a dimmed backdrop: its head (an icon, the title and a subtitle, the close
// button when it can be closed), then its body and foot. A press on the backdrop closes it; it
// keeps the focus while open (`useModal`), and Escape closes it too unless `onEscape` says
// otherwise. `portal` puts it on the document's body, above the page's own layers.
import type { ReactNode } from "react";
import { createPortal } from "react-dom";
import { IconButton } from "./IconButton";
import { CloseIcon } from "./icons";
import { ModalBox } from "./ModalBox";

export interface ModalProps {
  label: string;
  title: ReactNode;
  subtitle?: ReactNode;
  icon?: ReactNode;
  className?: string;
  backdropClassName?: string;
  // Without it the dialog has no close button.
  onClose?: () => void;
  // Where a press on the backdrop goes; the close step by default.
  onBackdrop?: () => void;
  // What Escape does; the backdrop's step by default. `null`: nothing (the dialog cannot close
  // now).
  onEscape?: (() => void) | null;
  portal?: boolean;
  children: ReactNode;
}

export function Modal(props: ModalProps) {
  const { onClose } = props;
  const onBackdrop = props.onBackdrop ?? onClose;
  const dialog = (
    <ModalBox
      label={props.label}
      className={`q-modal ${props.className ?? ""}`.trim()}
      backdropClassName={
        props.backdropClassName ? `q-modal-backdrop ${props.backdropClassName}` : "q-modal-backdrop"
      }
      onBackdrop={onBackdrop}
      onEscape={props.onEscape === null ? undefined : (props.onEscape ?? onBackdrop)}
    >
      <header className="q-modal-head">
        {props.icon}
        <div className="q-modal-head-text">
          <h2 className="q-modal-title">{props.title}</h2>
          {props.subtitle !== undefined && <p className="q-ellipsis q-modal-subtitle">{props.subtitle}</p>}
        </div>
        {onClose && (
          <IconButton className="q-icon-button" onClick={onClose} label="关闭">
            <CloseIcon size={14} />
          </IconButton>
        )}
      </header>
      {props.children}
    </ModalBox>
  );
  return props.portal ? createPortal(dialog, document.body) : dialog;
}

// A dialog's foot: what it says first (a refusal), then "取消" and the action; the action is off
// while `disabled`.
export function ModalFoot(props: {
  children?: ReactNode;
  onCancel: () => void;
  cancelDisabled?: boolean;
  action: string;
  disabled: boolean;
  onAction: () => void;
}) {
  return (
    <footer className="q-modal-foot">
      {props.children}
      <button
        type="button"
        className="q-button-secondary"
        disabled={props.cancelDisabled}
        onClick={props.onCancel}
      >
        取消
      </button>
      <button type="button" className="q-button-primary" disabled={props.disabled} onClick={props.onAction}>
        {props.action}
      </button>
    </footer>
  );
}
