// The command log: every tool call of the open chat, stored messages first, then the live ones,
// one entry per call id.
import type { DisplayMessage, ToolCallView } from "../../../chat/messages";
import { toolStepOutcome } from "../../../chat/view/toolLabels";

export type CommandStatus = "running" | "error" | "success";

export interface CommandEntry {
  id: string;
  command: string;
  output: string;
  status: CommandStatus;
}

// A message's calls: its own list, else the calls of its tool segments.
function callsOf(message: DisplayMessage): ToolCallView[] {
  if (message.toolCalls && message.toolCalls.length > 0) return message.toolCalls;
  const calls: ToolCallView[] = [];
  for (const segment of message.segments ?? []) {
    if (segment.kind === "tool") calls.push(segment.toolCall);
  }
  return calls;
}

const kStatusOf = { running: "running", ran: "success", refused: "error", failed: "error" } as const;

function entryOf(call: ToolCallView): CommandEntry {
  const status: CommandStatus =
    kStatusOf[toolStepOutcome(call.status, call.errorText, call.name, call.result)];
  return { id: call.id, command: call.name, output: call.errorText || call.result || "", status };
}

// A later call with an id already seen replaces that entry's content in its place.
export function commandEntries(
  messages: readonly DisplayMessage[],
  live: readonly ToolCallView[],
): CommandEntry[] {
  const entries = new Map<string, CommandEntry>();
  const add = (call: ToolCallView) => entries.set(call.id, entryOf(call));
  for (const message of messages) callsOf(message).forEach(add);
  live.forEach(add);
  return [...entries.values()];
}

export function commandColour(status: CommandStatus): string {
  if (status === "success") return "#059669";
  if (status === "error") return "#dc2626";
  return "#3b82f6";
}

// The main column's text: each entry as "$ command", a line break and its output, joined by an
// empty line.
export function commandTranscript(entries: readonly CommandEntry[]): string {
  return entries.map((entry) => `$ ${entry.command}\n${entry.output}`).join("\n\n");
}
