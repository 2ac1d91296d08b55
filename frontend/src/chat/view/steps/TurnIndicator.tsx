// The thinking indicator of a store's open turn: the running tool's label, timed from the tool's
// start, else the changing words, timed from the text phase's start. None while no reply
// streams, nor while a command waits for the user's answer: the permission card asks then, and
// nothing runs.
import type { ChatStore } from "../../chatStore";
import { ThinkingIndicator } from "./ThinkingIndicator";

export function TurnIndicator({ store }: { store: ChatStore }) {
  const streaming = store.use((s) => s.streaming);
  const waiting = store.use((s) => s.permissionRequest !== null);
  const running = store.use((s) => s.toolCalls.find((c) => c.status === "running"));
  const toolStartedAt = store.use((s) => s.toolStartedAt);
  const textPhaseStartedAt = store.use((s) => s.textPhaseStartedAt);
  if (!streaming || waiting) return null;
  return running ? (
    <ThinkingIndicator
      mode="tool"
      toolName={running.name}
      toolArgs={running.arguments}
      startedAt={toolStartedAt}
    />
  ) : (
    <ThinkingIndicator mode="generating" startedAt={textPhaseStartedAt} />
  );
}
