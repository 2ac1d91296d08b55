// The chat store's state container: one immutable record replaced on every change, listeners
// told at once, and every chat's turn kept by chat id with the open chat's shown in the record.
import { useSyncExternalStore } from "react";
import { initialChatState, type ChatStoreState } from "./state";
import { isIdle, kIdleTurn, type TurnState } from "./turn";

export class StoreCore {
  private state: ChatStoreState = initialChatState();
  private readonly listeners = new Set<() => void>();

  readonly get = (): ChatStoreState => this.state;

  readonly subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => {
      this.listeners.delete(listener);
    };
  };

  // Replaces the named fields.
  patch(fields: Partial<ChatStoreState>): void {
    this.state = { ...this.state, ...fields };
    for (const listener of [...this.listeners]) listener();
  }

  isOpen(chatId: string | null | undefined): boolean {
    return typeof chatId === "string" && chatId === this.state.currentChatId;
  }

  turnOf(chatId: string | null): TurnState {
    return chatId === null ? kIdleTurn : (this.state.turns[chatId] ?? kIdleTurn);
  }

  // Stores a chat's turn, together with `fields` in one change; the open chat's turn also
  // becomes the record's streaming fields.
  setTurn(chatId: string, turn: TurnState, fields: Partial<ChatStoreState> = {}): void {
    const turns = { ...this.state.turns };
    if (isIdle(turn)) delete turns[chatId];
    else turns[chatId] = turn;
    const shown = chatId === (fields.currentChatId ?? this.state.currentChatId) ? projectTurn(turn) : {};
    this.patch({ ...fields, ...shown, turns });
  }

  // Opens `chatId` (or none): the record shows that chat's turn.
  showChat(chatId: string | null, fields: Partial<ChatStoreState>): void {
    this.patch({ ...fields, currentChatId: chatId, ...projectTurn(this.turnOf(chatId)) });
  }

  forgetTurn(chatId: string): void {
    if (!(chatId in this.state.turns)) return;
    const turns = { ...this.state.turns };
    delete turns[chatId];
    this.patch({ turns });
  }

  reset(): void {
    this.state = initialChatState();
  }
}

function projectTurn(turn: TurnState): Partial<ChatStoreState> {
  return {
    streaming: turn.streaming,
    streamingText: turn.streamingText,
    streamingReasoning: turn.streamingReasoning,
    streamSegments: turn.streamSegments,
    toolCalls: turn.toolCalls,
    interrupted: turn.interrupted,
    replyId: turn.replyId,
    toolStartedAt: turn.toolStartedAt,
    textPhaseStartedAt: turn.textPhaseStartedAt,
    permissionRequest: turn.permissionRequest,
  };
}

// A view's slice of the store; it re-renders only when the slice changes (Object.is).
export function useStoreSlice<T>(core: StoreCore, select: (state: ChatStoreState) => T): T {
  return useSyncExternalStore(
    core.subscribe,
    () => select(core.get()),
    () => select(core.get()),
  );
}
