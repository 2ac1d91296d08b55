// A panel the title bar opens (the chat search, the message centre): it floats below the bar
// over a layer that closes it when pressed.
import type { ReactNode } from "react";
import { PopoverDialog } from "../controls/PopoverDialog";

export function TitlebarPanel(props: {
  label: string;
  className: string;
  onClose: () => void;
  children: ReactNode;
}) {
  return <PopoverDialog {...props} className={`q-popmenu q-titlebar-popover ${props.className}`} />;
}
