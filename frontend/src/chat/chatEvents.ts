// The chat store's half that folds the agent loop's events into its state. Stream, tool,
// permission and interruption events update the turn of their own chat, open or not; the
// other events of a chat that is not open are dropped (opening a chat loads them again).
import type {
  ArtifactsUpdatedEvent,
  ContextCompactedEvent,
  ContextUsageEvent,
  IndexProgress,
  PermissionRequestPayload,
  QuestGoalEvent,
  QuestPlanEvent,
  RefsUpdatedEvent,
  StreamChunkPayload,
  SubagentUpdateEvent,
  TodosUpdated,
  ToolCallEvent,
  ToolResultEvent,
} from "../api/contract.gen";
import {
  onArtifactsUpdated,
  onContextCompacted,
  onContextTruncated,
  onContextUsage,
  onIndexProgress,
  onInterrupted,
  onPermissionRequest,
  onQuestGoal,
  onQuestPlan,
  onRefsUpdated,
  onStreamChunk,
  onSubagentUpdate,
  onTodosUpdated,
  onToolCall,
  onToolResult,
} from "../api/events";
import { randomUuid } from "../lib/uuid";
import { pickCanvasFile, type SubagentRecord } from "./state";
import type { StoreCore } from "./storeCore";
import {
  appendSegmentText,
  endedTurn,
  kInterruptedSuffix,
  turnMessage,
  withChunk,
  withToolCall,
  withToolResult,
  type TurnState,
} from "./turn";

export const kCompactNoticeMs = 3600;

export const kCompactNotices = {
  running: "正在压缩上下文，请稍候...",
  noop: "当前上下文较短，无需压缩",
  failedPrefix: "压缩失败：",
  failed: "压缩失败，请稍后重试",
  truncated: "上下文已达窗口上限，较早内容已被截断；建议新建对话或手动压缩",
} as const;

const nowIso = () => new Date().toISOString();

// The partial answer a stopped turn keeps. Its segments show the same text as its content, so
// the "[Interrupted]" mark the stored row gets shows at once too.
function interruptedMessage(turn: TurnState, content: string) {
  const message = turnMessage(turn, content, randomUuid(), nowIso());
  if (message.segments && content.endsWith(kInterruptedSuffix)) {
    message.segments = appendSegmentText(message.segments, "text", kInterruptedSuffix);
  }
  return message;
}

export abstract class ChatEventHandlers {
  private noticeTimer: ReturnType<typeof setTimeout> | null = null;
  // Per chat, the open call that started its running turn (send_message, confirm_plan): settled
  // once the call has answered and, for a stopped turn, the stored rows are shown.
  protected readonly openCalls = new Map<string, Promise<void>>();

  constructor(protected readonly core: StoreCore) {}

  // The chat's turn, when its run's events still count: none while a stopped turn waits for its
  // call to answer (the events of the run it stopped are late).
  private liveTurn(chatId: string): TurnState | null {
    const turn = this.core.turnOf(chatId);
    return turn.closing ? null : turn;
  }

  // Re-reads the open chat's context usage (after a finished turn or a compaction).
  abstract refreshContextUsage(): Promise<void>;

  readonly appendStreamChunk = (payload: StreamChunkPayload): void => {
    const chatId = payload?.chat_id;
    if (typeof chatId !== "string") return;
    let turn = this.liveTurn(chatId);
    if (turn === null || (turn.interrupted && !turn.streaming)) return;
    turn = withChunk(
      turn,
      typeof payload.content === "string" ? payload.content : "",
      payload.reasoning,
      Date.now(),
    );
    if (payload.done !== true) {
      this.core.setTurn(chatId, turn);
      return;
    }
    // The end of the turn.
    const message = turnMessage(turn, turn.streamingText, randomUuid(), nowIso());
    const empty = message.content === "" && message.reasoning === undefined;
    if (turn.interrupted && empty) {
      this.core.setTurn(chatId, {
        ...turn,
        streaming: false,
        toolStartedAt: null,
        textPhaseStartedAt: null,
        permissionRequest: null,
      });
      return;
    }
    const open = this.core.isOpen(chatId);
    const messages = open ? [...this.core.get().messages, message] : this.core.get().messages;
    this.core.setTurn(chatId, endedTurn(turn, turn.interrupted), { messages });
    if (open) void this.refreshContextUsage();
  };

  readonly handleToolCall = (payload: ToolCallEvent): void => {
    const chatId = payload?.chat_id;
    if (typeof chatId !== "string") return;
    const turn = this.liveTurn(chatId);
    if (turn === null) return;
    const startedAt = typeof payload.started_at === "number" ? payload.started_at : Date.now();
    const call = {
      id: String(payload.tool_call_id ?? ""),
      name: String(payload.tool_name ?? ""),
      arguments: typeof payload.arguments === "string" ? payload.arguments : "",
    };
    this.core.setTurn(chatId, withToolCall(turn, call, startedAt));
  };

  readonly handleToolResult = (payload: ToolResultEvent): void => {
    const chatId = payload?.chat_id;
    if (typeof chatId !== "string") return;
    const live = this.liveTurn(chatId);
    if (live === null) return;
    const result = typeof payload.result === "string" ? payload.result : "";
    const turn = withToolResult(live, String(payload.tool_call_id ?? ""), result, payload.error === true);
    this.core.setTurn(chatId, turn);
  };

  // A newer question replaces an older one of the same chat.
  readonly handlePermissionRequest = (payload: PermissionRequestPayload): void => {
    const chatId = payload?.chat_id;
    if (typeof chatId !== "string") return;
    const turn = this.liveTurn(chatId);
    if (turn !== null) this.core.setTurn(chatId, { ...turn, permissionRequest: payload });
  };

  readonly handleInterrupted = (chatId: string): void => {
    if (typeof chatId === "string" && this.liveTurn(chatId) !== null) this.finalizeInterrupted(chatId);
  };

  // Ends a chat's turn as stopped, keeping one partial answer when anything had arrived; while
  // the call that started the run is open, the run's later events are dropped. Safe to run
  // twice: the second run finds nothing to keep.
  finalizeInterrupted(chatId: string | null = this.core.get().currentChatId): void {
    if (chatId === null) return;
    const turn = this.core.turnOf(chatId);
    let content: string | null = null;
    if (turn.streamingText !== "") content = turn.streamingText + kInterruptedSuffix;
    else if (turn.streamingReasoning !== "" || turn.toolCalls.length > 0) content = "";
    const open = this.core.isOpen(chatId);
    const messages =
      content !== null && open
        ? [...this.core.get().messages, interruptedMessage(turn, content)]
        : this.core.get().messages;
    const closing = turn.closing || this.openCalls.has(chatId);
    this.core.setTurn(chatId, { ...endedTurn(turn, true), closing }, { messages });
  }

  readonly handleTodosUpdated = (payload: TodosUpdated): void => {
    if (!this.core.isOpen(payload?.chat_id)) return;
    this.core.patch({ todos: Array.isArray(payload.todos) ? payload.todos : [] });
  };

  readonly handleArtifactsUpdated = (payload: ArtifactsUpdatedEvent): void => {
    if (!this.core.isOpen(payload?.chat_id)) return;
    const artifacts = Array.isArray(payload.artifacts) ? payload.artifacts : [];
    this.core.patch({ artifacts, canvasFile: pickCanvasFile(artifacts) });
  };

  readonly handleRefsUpdated = (payload: RefsUpdatedEvent): void => {
    if (!this.core.isOpen(payload?.chat_id)) return;
    this.core.patch({ agentRefs: Array.isArray(payload.refs) ? payload.refs : [] });
  };

  readonly handleQuestPlan = (payload: QuestPlanEvent): void => {
    if (!this.core.isOpen(payload?.chat_id)) return;
    const questPlan =
      payload.status === "draft"
        ? { status: "draft" as const, plan: typeof payload.plan === "string" ? payload.plan : "" }
        : null;
    this.core.patch({ questPlan });
  };

  readonly handleQuestGoal = (payload: QuestGoalEvent): void => {
    if (!this.core.isOpen(payload?.chat_id)) return;
    const before = this.core.get().questGoal;
    const goal = { status: payload.status, round: payload.round };
    this.core.patch({
      questGoal: before?.objective !== undefined ? { objective: before.objective, ...goal } : goal,
    });
  };

  readonly handleSubagentUpdate = (payload: SubagentUpdateEvent): void => {
    if (!this.core.isOpen(payload?.chat_id)) return;
    const list = this.core.get().subagents;
    const index = list.findIndex((s) => s.id === payload.id);
    if (index < 0) {
      const entry: SubagentRecord = { id: payload.id, status: payload.status };
      if (payload.name !== undefined) entry.name = payload.name;
      if (payload.role !== undefined) entry.role = payload.role;
      if (payload.task !== undefined) entry.task = payload.task;
      this.core.patch({ subagents: [...list, entry] });
      return;
    }
    const entry: SubagentRecord = { ...list[index]!, status: payload.status };
    if (payload.name !== undefined) entry.name = payload.name;
    if (payload.role !== undefined) entry.role = payload.role;
    if (payload.task !== undefined) entry.task = payload.task;
    this.core.patch({ subagents: list.map((s, i) => (i === index ? entry : s)) });
  };

  readonly handleIndexProgress = (payload: IndexProgress): void => {
    this.core.patch({ indexProgress: payload });
  };

  readonly handleContextUsage = (payload: ContextUsageEvent): void => {
    if (!this.core.isOpen(payload?.chat_id)) return;
    const before = this.core.get().contextUsage;
    const figures = {
      total_tokens: payload.total_tokens,
      window_tokens: payload.window_tokens,
      percent: payload.percent,
    };
    this.core.patch({
      contextUsage: before
        ? { ...before, ...figures }
        : { chat_id: payload.chat_id, ...figures, message_count: 0, image_count: 0, summary_exists: false },
    });
  };

  readonly handleContextCompacted = (payload: ContextCompactedEvent): void => {
    if (!this.core.isOpen(payload?.chat_id)) return;
    this.core.patch({ compacting: false });
    if (payload.kind === "success") {
      const percent = Math.round(Number(payload.freed_percent));
      const divider = {
        id: randomUuid(),
        role: "divider" as const,
        content: payload.auto
          ? `上下文已自动压缩，释放了 ${percent}% 窗口空间`
          : `已压缩上下文，释放了 ${percent}% 窗口空间`,
        auto: payload.auto === true,
        timestamp: nowIso(),
      };
      this.core.patch({
        compactNotice: `上下文已压缩，释放了 ${percent}% 窗口空间`,
        messages: [...this.core.get().messages, divider],
      });
      void this.refreshContextUsage();
    } else if (payload.kind === "noop") {
      this.core.patch({ compactNotice: kCompactNotices.noop });
    } else {
      const error = typeof payload.error === "string" && payload.error !== "" ? payload.error : null;
      this.core.patch({
        compactNotice: error !== null ? kCompactNotices.failedPrefix + error : kCompactNotices.failed,
      });
    }
    this.scheduleCompactNoticeClear();
  };

  readonly handleContextTruncated = (chatId: string): void => {
    if (!this.core.isOpen(chatId)) return;
    this.core.patch({ compactNotice: kCompactNotices.truncated });
    this.scheduleCompactNoticeClear();
  };

  // Clears the notice 3600 ms from now; a pending clear is dropped.
  scheduleCompactNoticeClear(): void {
    if (this.noticeTimer !== null) clearTimeout(this.noticeTimer);
    this.noticeTimer = setTimeout(() => {
      this.noticeTimer = null;
      this.core.patch({ compactNotice: null });
    }, kCompactNoticeMs);
  }

  readonly clearCompactNotice = (): void => {
    if (this.noticeTimer !== null) clearTimeout(this.noticeTimer);
    this.noticeTimer = null;
    this.core.patch({ compactNotice: null });
  };

  // Subscribes every handler to its event; resolves to the function that ends them all.
  async listen(): Promise<() => void> {
    const ends = await Promise.all([
      onStreamChunk(this.appendStreamChunk),
      onToolCall(this.handleToolCall),
      onToolResult(this.handleToolResult),
      onTodosUpdated(this.handleTodosUpdated),
      onArtifactsUpdated(this.handleArtifactsUpdated),
      onRefsUpdated(this.handleRefsUpdated),
      onPermissionRequest(this.handlePermissionRequest),
      onInterrupted(this.handleInterrupted),
      onQuestPlan(this.handleQuestPlan),
      onQuestGoal(this.handleQuestGoal),
      onSubagentUpdate(this.handleSubagentUpdate),
      onIndexProgress(this.handleIndexProgress),
      onContextCompacted(this.handleContextCompacted),
      onContextUsage(this.handleContextUsage),
      onContextTruncated(this.handleContextTruncated),
    ]);
    return () => {
      for (const end of ends) end();
    };
  }
}
