// A company dialog's word on a refused action: shown inside the dialog, left of its buttons,
// until the next try or the dialog's close, so no notice lies over its fields.
import { useState } from "react";

// The failure shown, its setter, and the dialog's close that clears it.
export function useDialogFailure(onClose: () => void) {
  const [failure, setFailure] = useState<string | null>(null);
  const close = () => {
    setFailure(null);
    onClose();
  };
  return { failure, setFailure, close };
}

export function DialogFailure({ text }: { text: string | null }) {
  if (text === null) return null;
  return (
    <p className="q-modal-failure" role="alert">
      {text}
    </p>
  );
}
