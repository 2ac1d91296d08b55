// The working folder a new chat starts in: the stored folder while the sidebar's switch is on,
// else none.
import { readItem } from "../lib/storage";

export const kNewChatWithWorkspaceKey = "quenlow_new_chat_with_workspace";
export const kWorkspaceKey = "quenlow_workspace";

// The folder for createChat: the stored folder (none when absent) while the switch is on, else
// the empty text.
export function newChatFolder(): string | undefined {
  if (readItem(kNewChatWithWorkspaceKey) !== "true") return "";
  return readItem(kWorkspaceKey) ?? undefined;
}
