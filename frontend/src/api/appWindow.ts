// Operations on the window the page runs in, through the host's window plugin. Each names the
// page's own window; the host acts on the calling window.
import { currentWindowLabel } from "./bridge";
import type { PluginCommandName } from "./contract.gen";
import { invokePlugin } from "./plugins";

type WindowCommand = Exclude<
  Extract<PluginCommandName, `plugin:window|${string}`>,
  "plugin:window|set_title"
>;

const windowCommand = (cmd: WindowCommand) => invokePlugin(cmd, { label: currentWindowLabel() });

export const minimizeWindow = () => windowCommand("plugin:window|minimize");
export const toggleMaximizeWindow = () => windowCommand("plugin:window|toggle_maximize");
export const closeWindow = () => windowCommand("plugin:window|close");
export const destroyWindow = () => windowCommand("plugin:window|destroy");
export const setWindowTitle = (title: string) =>
  invokePlugin("plugin:window|set_title", { label: currentWindowLabel(), value: title });
export const startDragging = () => windowCommand("plugin:window|start_dragging");
export const internalToggleMaximize = () => windowCommand("plugin:window|internal_toggle_maximize");
