// The live state of one chat's running turn, and the pure steps that the stream events apply
// to it. The store keeps one per chat id, so a chat that is not open keeps streaming in place.
import type { PermissionRequestPayload } from "../api/contract.gen";
import type { DisplayMessage, MessageSegment, ToolCallView } from "./messages";

export interface TurnState {
  streaming: boolean;
  streamingText: string;
  streamingReasoning: string;
  streamSegments: MessageSegment[];
  toolCalls: ToolCallView[];
  interrupted: boolean;
  toolStartedAt: number | null;
  textPhaseStartedAt: number | null;
  permissionRequest: PermissionRequestPayload | null;
  // The error of a send that failed while its chat was not open, shown when it opens again.
  failure: DisplayMessage | null;
  // The id of the message the live reply becomes when the turn ends; empty when none was started.
  replyId: string;
  // Stopped while the call that started its run is still open: the run's late events are
  // dropped until the call answers, and the page then shows what the run stored.
  closing: boolean;
}

export const kIdleTurn: TurnState = Object.freeze({
  streaming: false,
  streamingText: "",
  streamingReasoning: "",
  streamSegments: [],
  toolCalls: [],
  interrupted: false,
  toolStartedAt: null,
  textPhaseStartedAt: null,
  permissionRequest: null,
  failure: null,
  replyId: "",
  closing: false,
}) as TurnState;

export const kInterruptedSuffix = "\n\n[Interrupted]";

// Whether a turn holds nothing worth keeping (its entry can go).
export function isIdle(turn: TurnState): boolean {
  return (
    !turn.streaming &&
    !turn.interrupted &&
    turn.streamingText === "" &&
    turn.streamingReasoning === "" &&
    turn.streamSegments.length === 0 &&
    turn.toolCalls.length === 0 &&
    turn.permissionRequest === null &&
    turn.failure === null &&
    !turn.closing
  );
}

// The segments with `text` added: to the last one when it is of the same kind, else as a new one.
export function appendSegmentText(
  segments: MessageSegment[],
  kind: "text" | "reasoning",
  text: string,
): MessageSegment[] {
  const last = segments[segments.length - 1];
  if (last && last.kind === kind) {
    const next = segments.slice(0, -1);
    next.push({ kind, text: last.text + text });
    return next;
  }
  return [...segments, { kind, text }];
}

// A chunk's content and reasoning added to the turn.
export function withChunk(
  turn: TurnState,
  content: string,
  reasoning: string | null,
  now: number,
): TurnState {
  const hasReasoning = typeof reasoning === "string" && reasoning !== "";
  if (content === "" && !hasReasoning) return turn;
  const next = { ...turn };
  if (next.textPhaseStartedAt === null && !next.toolCalls.some((c) => c.status === "running")) {
    next.textPhaseStartedAt = now;
  }
  if (content !== "") {
    next.streamingText += content;
    next.streamSegments = appendSegmentText(next.streamSegments, "text", content);
  }
  if (hasReasoning) {
    next.streamingReasoning += reasoning;
    next.streamSegments = appendSegmentText(next.streamSegments, "reasoning", reasoning);
  }
  return next;
}

export function withToolCall(
  turn: TurnState,
  call: { id: string; name: string; arguments: string },
  startedAt: number,
): TurnState {
  const view: ToolCallView = { ...call, status: "running" };
  return {
    ...turn,
    toolCalls: [...turn.toolCalls, view],
    streamSegments: [...turn.streamSegments, { kind: "tool", toolCall: { ...view } }],
    toolStartedAt: startedAt,
    textPhaseStartedAt: null,
  };
}

// The call with that id marked done with its result; nothing else changes but toolStartedAt.
export function withToolResult(turn: TurnState, id: string, result: string, error: boolean): TurnState {
  const finish = (call: ToolCallView): ToolCallView => {
    const done: ToolCallView = { ...call, result, status: "done" };
    if (error) done.errorText = result;
    else delete done.errorText;
    return done;
  };
  const matches = turn.toolCalls.some((c) => c.id === id);
  return {
    ...turn,
    toolCalls: matches ? turn.toolCalls.map((c) => (c.id === id ? finish(c) : c)) : turn.toolCalls,
    streamSegments: matches
      ? turn.streamSegments.map((s) =>
          s.kind === "tool" && s.toolCall.id === id ? { kind: "tool", toolCall: finish(s.toolCall) } : s,
        )
      : turn.streamSegments,
    toolStartedAt: null,
  };
}

// The assistant message the turn has produced so far, with `content` as its text; its id is the
// turn's reply id, or `id` when the turn has none.
export function turnMessage(turn: TurnState, content: string, id: string, timestamp: string): DisplayMessage {
  const message: DisplayMessage = { id: turn.replyId || id, role: "assistant", content, timestamp };
  if (turn.streamingReasoning !== "") message.reasoning = turn.streamingReasoning;
  if (turn.toolCalls.length > 0) message.toolCalls = turn.toolCalls.map((c) => ({ ...c }));
  if (turn.streamSegments.length > 0) {
    message.segments = turn.streamSegments.map((s) =>
      s.kind === "tool" ? { kind: "tool", toolCall: { ...s.toolCall } } : { ...s },
    );
  }
  return message;
}

// The turn after it ended: idle, with the given interrupted flag. A question it left open can
// no longer be answered, so it goes too.
export function endedTurn(turn: TurnState, interrupted: boolean): TurnState {
  return { ...kIdleTurn, interrupted, failure: turn.failure, closing: turn.closing };
}

// Whether a stopped turn still reads as stopped once its run has ended and the page shows the
// stored rows: unless they end with an answer that was stored whole (the stop came after it).
export function stillStopped(messages: readonly DisplayMessage[]): boolean {
  const last = messages[messages.length - 1];
  if (!last || last.role !== "assistant" || last.error) return true;
  return last.content === "" || last.content.endsWith(kInterruptedSuffix);
}
