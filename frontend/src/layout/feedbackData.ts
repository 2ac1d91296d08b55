// What the layout hands the feedback dialog: the open chat, its messages, the running turn and
// the diagnostics, computed from the chat store's state when read.
import type { ChatStoreState } from "../chat/state";
import type { DisplayMessage, ToolCallView } from "../chat/messages";

export interface FeedbackToolCall {
  name: string;
  arguments: string;
  result: string | undefined;
  status: string;
}

export interface FeedbackMessage {
  role: DisplayMessage["role"];
  content: string;
  timestamp: string;
  reasoning: string | undefined;
  toolCalls: FeedbackToolCall[];
}

export interface FeedbackData {
  chatId: string | null;
  chatTitle: string;
  messages: FeedbackMessage[];
  inProgress: { active: boolean; content: string; reasoning?: string; toolCalls: FeedbackToolCall[] };
  diagnostics: { chatId: string; model: string; workspaceMode: string; contextUsage: string; todos: string };
}

function toolCallOf(call: ToolCallView): FeedbackToolCall {
  return {
    name: call.name,
    arguments: call.arguments,
    result: call.result ?? call.errorText,
    status: call.status,
  };
}

// "total / window tokens (P%)", or the empty text without a usage record.
export function contextUsageText(usage: ChatStoreState["contextUsage"]): string {
  if (!usage) return "";
  return `${usage.total_tokens} / ${usage.window_tokens} tokens (${Math.round(usage.percent)}%)`;
}

export function feedbackData(state: ChatStoreState, workspaceMode: string): FeedbackData {
  const chat = state.chats.find((c) => c.id === state.currentChatId);
  const inProgress: FeedbackData["inProgress"] = {
    active: state.streaming,
    content: state.streamingText,
    toolCalls: state.toolCalls.map(toolCallOf),
  };
  if (state.streamingReasoning !== "") inProgress.reasoning = state.streamingReasoning;
  return {
    chatId: state.currentChatId,
    chatTitle: chat?.title ?? "",
    messages: state.messages.map((m) => ({
      role: m.role,
      content: m.content,
      timestamp: m.timestamp,
      reasoning: m.reasoning,
      toolCalls: (m.toolCalls ?? []).map(toolCallOf),
    })),
    inProgress,
    diagnostics: {
      chatId: state.currentChatId ?? "",
      model: state.currentModel,
      workspaceMode,
      contextUsage: contextUsageText(state.contextUsage),
      todos: `${state.todos.length} 项`,
    },
  };
}
