// A panel the title bar opens (the chat search, the message centre): it floats below the bar
// over a layer that closes it when pressed.
import type { ReactNode } from "react";

export function TitlebarPanel(props: {
  label: string;
  className: string;
  onClose: () => void;
  children: ReactNode;
}) {
  return (
    <>
      <div className="q-menu-layer" onClick={props.onClose} />
      <div
        className={`q-popover q-popmenu q-titlebar-popover ${props.className}`}
        role="dialog"
        aria-label={props.label}
      >
        {props.children}
      </div>
    </>
  );
}
