// Operations on the window the page runs in, through the host's window plugin.
import { currentWindowLabel, invokeCommand } from "./bridge";

function windowCommand(command: string, extra: Record<string, unknown> = {}): Promise<null> {
  return invokeCommand<null>(`plugin:window|${command}`, { label: currentWindowLabel(), ...extra });
}

export const minimizeWindow = () => windowCommand("minimize");
export const toggleMaximizeWindow = () => windowCommand("toggle_maximize");
export const closeWindow = () => windowCommand("close");
export const destroyWindow = () => windowCommand("destroy");
export const setWindowTitle = (title: string) => windowCommand("set_title", { value: title });
export const startDragging = () => windowCommand("start_dragging");
export const internalToggleMaximize = () => windowCommand("internal_toggle_maximize");
