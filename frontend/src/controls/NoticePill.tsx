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

// A short notice at the top centre of the window, above every other layer, shown while `text`
// is set; `className` names the page's own.
export function TopNotice({ text, className }: { text: string | null; className: string }) {
  if (text === null) return null;
  return createPortal(
    <div className={`q-top-notice ${className}`} role="status">
      {text}
    </div>,
    document.body,
  );
}
