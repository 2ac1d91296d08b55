// Subscriptions to back-end events. Each function subscribes one handler to one
// event and resolves to the function that ends that subscription.
import { listenEvent } from "./bridge";
import type { AgentRef, Artifact, Todo } from "./types";

export interface StreamChunkEvent {
  chat_id: string;
  content: string;
  reasoning: string | null;
  done: boolean;
  usage: { prompt_tokens: number; completion_tokens: number } | null;
}

export interface ToolCallEvent {
  chat_id: string;
  tool_call_id: string;
  tool_name: string;
  arguments: string;
  started_at: number;
}

export interface ToolResultEvent {
  chat_id: string;
  tool_call_id: string;
  tool_name: string;
  result: string;
  error: boolean;
}

export interface TodosUpdatedEvent {
  chat_id: string;
  todos: Todo[];
}

export interface ArtifactsUpdatedEvent {
  chat_id: string;
  artifacts: Artifact[];
}

export interface ArtifactOpenEvent {
  filePath: string;
}

export interface RefsUpdatedEvent {
  chat_id: string;
  refs: AgentRef[];
}

export interface PermissionRequestEvent {
  chat_id: string;
  tool_name: string;
  tool_use_id: string;
  command: string;
  intent: string;
}

export interface ChatTitleUpdatedEvent {
  chat_id: string;
  title: string;
}

export interface QuestPlanEvent {
  chat_id: string;
  status: string;
  plan: string | null;
}

export interface QuestGoalEvent {
  chat_id: string;
  round: number;
  status: string;
}

export interface SubagentUpdateEvent {
  chat_id: string;
  id: string;
  name: string;
  role: string;
  status: string;
  task: string;
}

export interface ContextCompactedEvent {
  chat_id: string;
  kind: "success" | "noop" | "failure";
  original_tokens: number;
  new_tokens: number;
  freed_percent: number;
  auto: boolean;
  error: string | null;
}

export interface ContextUsageEvent {
  chat_id: string;
  total_tokens: number;
  window_tokens: number;
  percent: number;
}

export interface IndexProgressEvent {
  indexed: number;
  total: number;
  done: boolean;
  error: string | null;
}

export interface BashOutputEvent {
  [key: string]: unknown;
}

export interface PtyOutputEvent {
  id: string;
  data: string;
}

export interface PtyExitEvent {
  id: string;
  code: number;
}

type Unsubscribe = () => void;

function subscribe<T>(event: string) {
  return (handler: (payload: T) => void): Promise<Unsubscribe> => listenEvent<T>(event, handler);
}

// For events whose handler receives only the chat id.
function subscribeChatId(event: string) {
  return (handler: (chatId: string) => void): Promise<Unsubscribe> =>
    listenEvent<{ chat_id: string }>(event, (payload) => handler(payload?.chat_id));
}

export const onStreamChunk = subscribe<StreamChunkEvent>("agent:stream_chunk");
export const onToolCall = subscribe<ToolCallEvent>("agent:tool_call");
export const onToolResult = subscribe<ToolResultEvent>("agent:tool_result");
export const onTodosUpdated = subscribe<TodosUpdatedEvent>("agent:todos_updated");
export const onArtifactsUpdated = subscribe<ArtifactsUpdatedEvent>("agent:artifacts_updated");
export const onArtifactOpen = subscribe<ArtifactOpenEvent>("artifact:open");
export const onRefsUpdated = subscribe<RefsUpdatedEvent>("agent:refs_updated");
export const onPermissionRequest = subscribe<PermissionRequestEvent>("agent:permission_request");
export const onInterrupted = subscribeChatId("agent:interrupted");
export const onChatTitleUpdated = subscribe<ChatTitleUpdatedEvent>("chat:title_updated");
export const onQuestPlan = subscribe<QuestPlanEvent>("agent:quest_plan");
export const onQuestGoal = subscribe<QuestGoalEvent>("agent:quest_goal");
export const onSubagentUpdate = subscribe<SubagentUpdateEvent>("agent:subagent_update");
export const onContextCompacted = subscribe<ContextCompactedEvent>("agent:context_compacted");
export const onContextUsage = subscribe<ContextUsageEvent>("agent:context_usage");
export const onContextTruncated = subscribeChatId("agent:context_truncated");
export const onIndexProgress = subscribe<IndexProgressEvent>("index:progress");
export const onBashOutput = subscribe<BashOutputEvent>("bash:output");
export const onPtyOutput = subscribe<PtyOutputEvent>("pty:output");
export const onPtyExit = subscribe<PtyExitEvent>("pty:exit");

// Events that views subscribe to with listenEvent directly.
export const kKnowledgeProgress = "knowledge:progress";
export const kMdEditorOpen = "md-editor:open";
export const kAuthRefreshed = "auth:refreshed";
export const kAuthRefreshFailed = "auth:refresh_failed";
export const kDeepLinkNewUrl = "deep-link://new-url";

export interface KnowledgeProgressEvent {
  phase: string;
  percent: number;
  message: string;
  done: boolean;
}

export interface AuthRefreshedEvent {
  token?: string;
  refreshToken?: string;
}
