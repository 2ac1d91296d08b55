// A question before an action: a 400 px box on a dimmed backdrop with a title, a description,
// "取消" and "确定" (red when the action is dangerous). The backdrop, "取消" and Escape cancel.
import type { ReactNode } from "react";
import { useEscape } from "../lib/useEscape";

export interface ConfirmDialogProps {
  open: boolean;
  title: ReactNode;
  description?: ReactNode;
  danger?: boolean;
  confirmText?: string;
  width?: number;
  onConfirm: () => void;
  onCancel: () => void;
}

export function ConfirmDialog(props: ConfirmDialogProps) {
  const { open, onCancel } = props;
  useEscape(open, onCancel);
  if (!open) return null;
  return (
    <div className="q-confirm-backdrop" onClick={onCancel}>
      <div
        className="q-confirm"
        role="alertdialog"
        aria-modal="true"
        aria-label={typeof props.title === "string" ? props.title : undefined}
        style={{ width: props.width ?? 400 }}
        onClick={(event) => event.stopPropagation()}
      >
        <h2 className="q-confirm-title">{props.title}</h2>
        {props.description !== undefined && <p className="q-confirm-desc">{props.description}</p>}
        <div className="q-confirm-actions">
          <button type="button" className="q-button-secondary" onClick={onCancel}>
            取消
          </button>
          <button
            type="button"
            className={props.danger ? "q-button-danger" : "q-button-primary"}
            onClick={props.onConfirm}
          >
            {props.confirmText ?? "确定"}
          </button>
        </div>
      </div>
    </div>
  );
}
