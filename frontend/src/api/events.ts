// Subscriptions to back-end events. Each function subscribes one handler to one event and
// resolves to the function that ends that subscription. The events and their payloads are the
// back end's contract (contract.gen.ts).
import { listenEvent } from "./bridge";
import type { EventName, EventPayloads } from "./contract.gen";

export type { KnowledgeProgress } from "./contract.gen";

type Unsubscribe = () => void;

// Subscribes `handler` to `event` until the answered function runs, also when that comes before
// the subscription is in place; for a view's effect. A refused subscription leaves nothing to end.
export function listenUntilStopped<T = unknown>(event: string, handler: (payload: T) => void): Unsubscribe {
  let live = true;
  let stop: Unsubscribe | undefined;
  listenEvent<T>(event, handler).then(
    (unsubscribe) => (live ? (stop = unsubscribe) : unsubscribe()),
    () => {},
  );
  return () => {
    live = false;
    stop?.();
  };
}

// Subscribes `handler` to `event`, the back end's or a host plugin's ("updater://progress").
export function subscribeTo<E extends EventName>(
  event: E,
  handler: (payload: EventPayloads[E]) => void,
): Promise<Unsubscribe> {
  return listenEvent<EventPayloads[E]>(event, handler);
}

function subscribe<E extends EventName>(event: E) {
  return (handler: (payload: EventPayloads[E]) => void): Promise<Unsubscribe> => subscribeTo(event, handler);
}

// For events whose handler receives only the chat id.
function subscribeChatId(event: "agent:interrupted" | "agent:context_truncated") {
  return (handler: (chatId: string) => void): Promise<Unsubscribe> =>
    listenEvent<EventPayloads[typeof event]>(event, (payload) => handler(payload?.chat_id));
}

export const onStreamChunk = subscribe("agent:stream_chunk");
export const onToolCall = subscribe("agent:tool_call");
export const onToolResult = subscribe("agent:tool_result");
export const onTodosUpdated = subscribe("agent:todos_updated");
export const onArtifactsUpdated = subscribe("agent:artifacts_updated");
export const onArtifactOpen = subscribe("artifact:open");
export const onRefsUpdated = subscribe("agent:refs_updated");
export const onPermissionRequest = subscribe("agent:permission_request");
export const onInterrupted = subscribeChatId("agent:interrupted");
export const onChatTitleUpdated = subscribe("chat:title_updated");
export const onQuestPlan = subscribe("agent:quest_plan");
export const onQuestGoal = subscribe("agent:quest_goal");
export const onSubagentUpdate = subscribe("agent:subagent_update");
export const onContextCompacted = subscribe("agent:context_compacted");
export const onContextUsage = subscribe("agent:context_usage");
export const onContextTruncated = subscribeChatId("agent:context_truncated");
export const onIndexProgress = subscribe("index:progress");
export const onBashOutput = subscribe("bash:output");
export const onPtyOutput = subscribe("pty:output");
export const onPtyExit = subscribe("pty:exit");

// Events that views subscribe to with listenEvent directly.
export const kKnowledgeProgress: EventName = "knowledge:progress";
export const kMdEditorOpen: EventName = "md-editor:open";
