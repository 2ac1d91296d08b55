// The system's file dialogs, through the host's dialog plugin.
import type { OpenDialogOptions, SaveDialogOptions } from "./contract.gen";
import { invokePlugin } from "./plugins";

export type { DialogFilter, OpenDialogOptions, SaveDialogOptions } from "./contract.gen";

// Resolves to the chosen path, a list of paths (multiple), or null when cancelled.
export function openFileDialog(options: OpenDialogOptions = {}) {
  return invokePlugin("plugin:dialog|open", { options: Object.freeze({ ...options }) });
}

// Resolves to the chosen path, or null when cancelled.
export function saveFileDialog(options: SaveDialogOptions = {}) {
  return invokePlugin("plugin:dialog|save", { options: Object.freeze({ ...options }) });
}
