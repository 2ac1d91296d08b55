import { createPortal } from "react-dom";

// A short notice: the dark pill at the bottom centre of the window, shown while `text` is set.
export function NoticePill({ text }: { text: string | null }) {
  if (text === null) return null;
  return (
    <div className="q-notice-pill" role="status">
      {text}
    </div>
  );
}

// Where a top notice stands: the title bar's empty middle, which covers no control.
export const kTopNoticeSlot = "q-top-notice-slot";

// A short notice at the top of the window, shown while `text` is set: in the title bar's middle
// when there is one, else at the top centre above every other layer; `className` names the
// page's own.
export function TopNotice({ text, className }: { text: string | null; className: string }) {
  if (text === null) return null;
  return createPortal(
    <div className={`q-top-notice ${className}`} role="status">
      {text}
    </div>,
    document.getElementById(kTopNoticeSlot) ?? document.body,
  );
}
