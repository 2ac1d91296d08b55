// A company dialog's word on a refused action: shown inside the dialog until the next try or the
// dialog's close.
import { useState } from "react";
import { failureNotice } from "./companyApi";

// The failure shown, its setter, whether an action runs, the dialog's close that clears the
// failure, and `submit`: runs `action` once at a time, and shows its failure (`fallback` when
// the error says nothing readable).
export function useDialogFailure(onClose: () => void) {
  const [failure, setFailure] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const close = () => {
    setFailure(null);
    onClose();
  };
  const submit = async (fallback: string, action: () => Promise<void>) => {
    setBusy(true);
    setFailure(null);
    try {
      await action();
    } catch (error) {
      setFailure(failureNotice(error, fallback));
    } finally {
      setBusy(false);
    }
  };
  return { failure, setFailure, busy, close, submit };
}
