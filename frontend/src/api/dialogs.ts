// The system's file dialogs, through the host's dialog plugin.
import { invokeCommand } from "./bridge";

export interface DialogFilter {
  name: string;
  extensions: string[];
}

export interface OpenDialogOptions {
  directory?: boolean;
  multiple?: boolean;
  title?: string;
  filters?: DialogFilter[];
}

export interface SaveDialogOptions {
  title?: string;
  defaultPath?: string;
  filters?: DialogFilter[];
}

// Resolves to the chosen path, a list of paths (multiple), or null when cancelled.
export function openFileDialog(options: OpenDialogOptions = {}): Promise<string | string[] | null> {
  return invokeCommand<string | string[] | null>("plugin:dialog|open", {
    options: Object.freeze({ ...options }),
  });
}

// Resolves to the chosen path, or null when cancelled.
export function saveFileDialog(options: SaveDialogOptions = {}): Promise<string | null> {
  return invokeCommand<string | null>("plugin:dialog|save", {
    options: Object.freeze({ ...options }),
  });
}
