// Escape on a dialog whose closing drops what the user wrote asks first: the question "放弃填写的
// 内容？" stands over the dialog, "放弃" closes both, "取消" and Escape go back to the dialog.
// Without anything written Escape closes at once.
import { type ReactNode, useState } from "react";
import { createPortal } from "react-dom";
import { ConfirmDialog } from "./ConfirmDialog";

export interface DiscardGuard {
  // The dialog's Escape.
  onEscape: () => void;
  // The question, to be rendered beside the dialog.
  question: ReactNode;
}

export function useDiscardGuard(written: boolean, close: () => void): DiscardGuard {
  const [asking, setAsking] = useState(false);
  const question = asking
    ? createPortal(
        <div className="q-discard-layer">
          <ConfirmDialog
            open
            danger
            title="放弃填写的内容？"
            description="关闭后，已填写的内容不会保留。"
            confirmText="放弃"
            onCancel={() => setAsking(false)}
            onConfirm={() => {
              setAsking(false);
              close();
            }}
          />
        </div>,
        document.body,
      )
    : null;
  return { onEscape: () => (written ? setAsking(true) : close()), question };
}
