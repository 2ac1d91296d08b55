// The working folder chosen in the folder card and the recent folders, both in local storage;
// where the card opens; and the steps of picking, choosing and clearing a folder.
import { api } from "../api/commands";
import { openFileDialog } from "../api/dialogs";
import { chatStore } from "../chat/chatStore";
import { kWorkspaceKey } from "../chat/newChat";
import { readItem, removeItem, writeItem } from "../lib/storage";

export const kRecentWorkspacesKey = "quenlow_recent_workspaces";
export const kWorkspaceChangedEvent = "quenlow:workspace-changed";
export const kOpenWorkspaceCardEvent = "quenlow:open-workspace-card";

const kRecentKept = 10;
export const kRecentShown = 6;
export const kCardWidth = 320;

export function readRecentFolders(): string[] {
  const text = readItem(kRecentWorkspacesKey);
  if (text === null) return [];
  try {
    const list: unknown = JSON.parse(text);
    return Array.isArray(list) ? list.filter((p): p is string => typeof p === "string") : [];
  } catch {
    return [];
  }
}

// The recent list after choosing `path`: it first, the others after it, at most ten.
export function withRecent(recent: readonly string[], path: string): string[] {
  return [path, ...recent.filter((p) => p !== path)].slice(0, kRecentKept);
}

export interface AnchorRect {
  left: number;
  top?: number;
  bottom: number;
}

// Where the card opens: under the rectangle of the element that asked for it, or above it when
// a card of `height` would leave the window there (the folder button sits at the window's foot
// while a conversation is open).
export function cardPosition(rect: AnchorRect, innerWidth: number, innerHeight = Infinity, height = 0) {
  const left = Math.max(8, Math.min(rect.left, innerWidth - kCardWidth - 8));
  const below = rect.bottom + 8;
  if (below + height <= innerHeight - 8) return { left, top: below };
  return { left, top: Math.max(8, (rect.top ?? rect.bottom) - 8 - height) };
}

export type FolderStatus = "ok" | "empty" | "missing" | null;

// The folder's state on disk; none when the check fails.
export async function checkFolder(path: string): Promise<FolderStatus> {
  try {
    const answer = await api.fileOps.workspaceStatus({ path });
    return !answer.exists ? "missing" : answer.empty ? "empty" : "ok";
  } catch {
    return null;
  }
}

function announce(folder: string | null): void {
  window.dispatchEvent(new CustomEvent(kWorkspaceChangedEvent, { detail: folder }));
}

// Stores the folder and the recent list, saves it as the back end's folder and binds it there,
// gives it to the open chat and tells the other views. Answers the new recent list.
export async function chooseFolder(path: string): Promise<string[]> {
  writeItem(kWorkspaceKey, path);
  const recent = withRecent(readRecentFolders(), path);
  writeItem(kRecentWorkspacesKey, JSON.stringify(recent));
  try {
    await api.settings.set({ key: "workspace_dir", value: path });
    api.agents.bindWorkspace({ workspace: path }).catch(() => {});
  } catch (error) {
    console.error("Failed to persist workspace_dir:", error);
  }
  const chatId = chatStore.get().currentChatId;
  if (chatId !== null) await chatStore.setChatWorkDir(chatId, path);
  announce(path);
  return recent;
}

// Forgets the folder (the recent list keeps it), in the back end and for the open chat too.
export async function clearFolder(): Promise<void> {
  removeItem(kWorkspaceKey);
  try {
    await api.settings.set({ key: "workspace_dir", value: "" });
  } catch (error) {
    console.error("Failed to clear workspace_dir:", error);
  }
  const chatId = chatStore.get().currentChatId;
  if (chatId !== null) await chatStore.setChatWorkDir(chatId, "");
  announce(null);
}

// The folder the user picks in the system's dialog; null when the dialog is cancelled or fails.
export async function pickWorkspaceFolder(): Promise<string | null> {
  try {
    const answer = await openFileDialog({ directory: true, multiple: false, title: "选择工作区目录" });
    const path = Array.isArray(answer) ? answer[0] : answer;
    return typeof path === "string" && path !== "" ? path : null;
  } catch (error) {
    console.error("Failed to pick workspace dir:", error);
    return null;
  }
}
