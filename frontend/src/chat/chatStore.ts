// The chat workbench's one store: the chat list, the open chat's conversation and side state,
// and every chat's live turn. Actions change the state at once and then call the back end;
// event handling is the half in chatEvents.ts.
import { api } from "../api/commands";
import type { Chat, ModelPrefs, QuestOptions, TodoItem } from "../api/contract.gen";
import { saveFileDialog } from "../api/dialogs";
import { errorText } from "../api/errorText";
import { safeFileName } from "../lib/fileName";
import { randomUuid } from "../lib/uuid";
import { ChatEventHandlers, kCompactNotices } from "./chatEvents";
import { afterNextPaint } from "../lib/paint";
import { kPageRows, nextBefore, pageArgs, reachesHeld, rowsBelow, type StoredRow } from "./chatPaging";
import {
  kFirstShownMessages,
  lastDisplayMessages,
  mapSendError,
  toDisplayMessages,
  type DisplayMessage,
  type MessageImage,
} from "./messages";
import { findModel, kFallbackContextTokens, resolveModelPrefs } from "./modelCatalog";
import { pickCanvasFile, sortChats, type ChatStoreState, type TodoRecord } from "./state";
import { StoreCore, useStoreSlice } from "./storeCore";
import { kIdleTurn, stillStopped, type TurnState } from "./turn";

// Runs a back-end call whose failure leaves the page as it is: the failure is logged.
async function logged(failure: string, call: () => Promise<unknown>): Promise<void> {
  try {
    await call();
  } catch (error) {
    console.error(failure, error);
  }
}

// The side state of a chat just opened, before its rows and lists are read.
function unloadedChat(): Partial<ChatStoreState> {
  return {
    messages: [],
    hasOlderMessages: false,
    todos: [],
    subagents: [],
    artifacts: [],
    agentRefs: [],
    questPlan: null,
    questGoal: null,
    canvasFile: null,
  };
}

// What the composer hands over with a send; absent fields are left out.
export interface SendOptions {
  mode?: string;
  specEnabled?: boolean;
  goalEnabled?: boolean;
  teamMode?: string;
  videoSubMode?: string;
  videoModel?: string;
  imageType?: string;
  posterType?: string;
  imageModel?: string;
  musicSubMode?: string;
  musicModel?: string;
}

export const kConcurrentSendWarning = "[chatStore.sendMessage] blocked: concurrent send detected on chat";

// The failure of a create_chat that answered no chat.
const kNoChatCreated = "创建会话失败";

// How long a send waits for the call of the chat's stopped turn to answer before it goes anyway
// (the back end holds a new run as long for the stopped one to store its ending).
export const kStoppedCallWaitMs = 10_000;

const nowIso = () => new Date().toISOString();

// The note added to a text whose images the model cannot take.
export function droppedImagesNote(count: number): string {
  return `（当前模型不支持图片输入，已忽略 ${count} 张图片）`;
}

// The proposed file name of an exported chat.
export function exportFileName(title: string | null | undefined): string {
  return safeFileName(title || "对话");
}

type Created = { chat: Chat } | { error: unknown };

export class ChatStore extends ChatEventHandlers {
  constructor(core: StoreCore = new StoreCore()) {
    super(core);
  }

  readonly get = (): ChatStoreState => this.core.get();
  readonly subscribe = (listener: () => void) => this.core.subscribe(listener);

  // A view's slice of the state; the view re-renders only when the slice changes.
  use<T>(select: (state: ChatStoreState) => T): T {
    return useStoreSlice(this.core, select);
  }

  readonly loadChats = async (): Promise<void> => {
    try {
      const chats = await api.chat.list();
      this.core.patch({ chats });
    } catch (error) {
      console.error("Failed to load chats:", error);
    }
  };

  readonly refreshChats = (): Promise<void> => this.loadChats();

  // Only the latest load applies: an earlier one still on its way (the chat opened twice at once)
  // would otherwise add its rows to the later one's as if the page had added them.
  private messageLoads = 0;

  // Where the open chat's rows read so far begin, while rows remain above them: the chat and the
  // sequence the next page reads below. Null once the chat's first row is read, or for no chat.
  private above: { chatId: string; before: number } | null = null;
  // The read of rows above that is on its way, if any, and the place it reads from.
  private aboveRead: { from: ChatStore["above"]; read: Promise<void> } | null = null;
  // The sequence of the row each shown stored message came from.
  private readonly sequences = new WeakMap<DisplayMessage, number>();
  private readonly remember = (message: DisplayMessage, row: StoredRow) => {
    if (typeof row.sequence === "number") this.sequences.set(message, row.sequence);
  };

  // Shows the chat's last rows: on opening, the last page (more while it shows nothing); again
  // for the open chat, the rows from its end down to those the page holds, which stay. A long
  // answer shows its last rows at once and the rows above them after that first paint.
  readonly loadMessages = async (chatId: string): Promise<void> => {
    const load = ++this.messageLoads;
    const held = this.core.get().messages;
    const before = new Set(held);
    const stillWanted = () => load === this.messageLoads && this.core.isOpen(chatId);
    try {
      const read = await this.readEnd(chatId, this.newestHeld(held), stillWanted);
      if (!read) return;
      const from = read.rows[0]?.sequence;
      const kept = held.filter((m) => {
        const sequence = this.sequences.get(m);
        return sequence !== undefined && typeof from === "number" && sequence < from;
      });
      if (kept.length === 0) this.above = read.before === null ? null : { chatId, before: read.before };
      const last = lastDisplayMessages(read.rows, kFirstShownMessages, this.remember);
      this.showLoaded(chatId, [...kept, ...last.messages], before);
      if (last.from === 0) return;
      await afterNextPaint();
      if (!stillWanted()) return;
      // Meanwhile the page may only have added to the shown rows or removed some of them.
      const shown = this.core.get().messages;
      const keptShown = new Set(kept);
      let at = shown.findIndex((m) => !keptShown.has(m));
      if (at < 0) at = shown.length;
      const rest = toDisplayMessages(read.rows, 0, last.from, this.remember);
      this.core.patch({ messages: [...shown.slice(0, at), ...rest, ...shown.slice(at)] });
    } catch (error) {
      console.error("Failed to load messages:", error);
    }
  };

  // The newest sequence among the stored messages shown, or null.
  private newestHeld(messages: readonly DisplayMessage[]): number | null {
    let newest: number | null = null;
    for (const message of messages) {
      const sequence = this.sequences.get(message);
      if (sequence !== undefined && (newest === null || sequence > newest)) newest = sequence;
    }
    return newest;
  }

  // Reads the chat's rows from its end, a page at a time, down to the rows the page holds
  // (`newestHeld`), or, holding none, until a page shows something or the first row is read.
  // Answers the rows in order and where the rows above them begin; null once no longer wanted.
  private async readEnd(
    chatId: string,
    newestHeld: number | null,
    stillWanted: () => boolean,
  ): Promise<{ rows: StoredRow[]; before: number | null } | null> {
    let rows: StoredRow[] = [];
    let before: number | null = null;
    for (;;) {
      const page: StoredRow[] = rowsBelow(await api.chat.getMessages(pageArgs(chatId, before)), before);
      if (!stillWanted()) return null;
      rows = rows.length === 0 ? page : [...page, ...rows];
      before = nextBefore(page, kPageRows);
      if (before === null || reachesHeld(page, newestHeld)) break;
      if (newestHeld === null && lastDisplayMessages(page, 1).messages.length > 0) break;
    }
    return { rows, before };
  }

  private showLoaded(chatId: string, messages: DisplayMessage[], before: Set<DisplayMessage>): void {
    // What the page added while the rows were on their way (a question sent at once) stays.
    for (const message of this.core.get().messages) if (!before.has(message)) messages.push(message);
    const hasOlderMessages = this.above !== null && this.above.chatId === chatId;
    // A send that failed while the chat was elsewhere shows its error once it is back.
    const turn = this.core.turnOf(chatId);
    if (turn.failure) {
      messages.push(turn.failure);
      this.core.setTurn(chatId, { ...turn, failure: null }, { messages, hasOlderMessages });
    } else {
      this.core.patch({ messages, hasOlderMessages });
    }
  }

  // Reads the page of rows above the shown ones (more pages while they show nothing) and puts
  // them above; a page already on its way is the one asked for. The list calls it as the reader
  // nears the top.
  readonly loadOlderMessages = (): Promise<void> => this.readAbove(kPageRows);

  // Reads every row above the shown ones and puts them above: for the readers that need the
  // whole conversation (the command log, feedback with the conversation, the last question).
  readonly loadWholeChat = (): Promise<void> => this.readAbove(null);

  // Reads `limit` rows above the shown ones (null: all of them).
  private readAbove(limit: number | null): Promise<void> {
    const cursor = this.above;
    // The whole rest waits for the page on its way; a page asked for meanwhile is that one. A
    // read of a chat opened before (or of the same chat before it was opened again) is no one's.
    const pending = this.aboveRead?.from === cursor ? this.aboveRead?.read : undefined;
    if (pending) return limit === null ? pending.then(() => this.readAbove(null)) : pending;
    if (cursor === null || !this.core.isOpen(cursor.chatId)) return Promise.resolve();
    const read: Promise<void> = this.readAboveFrom(cursor, limit).finally(() => {
      if (this.aboveRead?.read === read) this.aboveRead = null;
    });
    this.aboveRead = { from: cursor, read };
    return read;
  }

  private async readAboveFrom(cursor: { chatId: string; before: number }, limit: number | null) {
    const { chatId } = cursor;
    let older: DisplayMessage[] = [];
    let before: number | null = cursor.before;
    try {
      do {
        const rows: StoredRow[] = rowsBelow(
          await api.chat.getMessages(pageArgs(chatId, before, limit)),
          before,
        );
        if (this.above !== cursor || !this.core.isOpen(chatId)) return;
        older = [...toDisplayMessages(rows, 0, rows.length, this.remember), ...older];
        before = nextBefore(rows, limit);
      } while (older.length === 0 && before !== null);
    } catch (error) {
      console.error("Failed to load older messages:", error);
      return;
    }
    this.above = before === null ? null : { chatId, before };
    this.core.patch({ messages: [...older, ...this.core.get().messages], hasOlderMessages: before !== null });
  }

  private async tryCreateChat(workDir?: string | null): Promise<Created> {
    const open = this.core.get().chats.find((c) => c.id === this.core.get().currentChatId);
    const agentId = open?.agent_id ? open.agent_id : undefined;
    let chat: Chat;
    try {
      chat = await api.chat.create({
        model: this.core.get().currentModel,
        workDir: workDir ?? undefined,
        agentId,
      });
    } catch (error) {
      console.error("Failed to create chat:", error);
      return { error };
    }
    if (!chat || typeof chat.id !== "string") return { error: kNoChatCreated };
    this.above = null;
    this.core.showChat(chat.id, {
      chats: sortChats([chat, ...this.core.get().chats.filter((c) => c.id !== chat.id)]),
      ...unloadedChat(),
    });
    return { chat };
  }

  // The chat asked for by createChat while it is on its way, if any.
  private opening: Promise<Created> | null = null;

  // Creates a chat and opens it; answers it, or null when the back end refused. The chat open
  // until then stays in view; a send meanwhile waits for the new chat and goes into it.
  readonly createChat = async (workDir?: string | null): Promise<Chat | null> => {
    const opening = this.tryCreateChat(workDir);
    this.opening = opening;
    try {
      const created = await opening;
      return "chat" in created ? created.chat : null;
    } finally {
      if (this.opening === opening) this.opening = null;
    }
  };

  readonly setChatWorkDir = async (chatId: string, dir: string): Promise<void> => {
    await logged("Failed to set the chat's folder:", async () => {
      await api.chat.setWorkDir({ id: chatId, dir });
      this.updateChat(chatId, { work_dir: dir });
    });
  };

  readonly deleteChat = async (chatId: string): Promise<void> => {
    const fields: Partial<ChatStoreState> = { chats: this.core.get().chats.filter((c) => c.id !== chatId) };
    if (this.core.isOpen(chatId)) this.showNoChat(fields);
    else this.core.patch(fields);
    this.core.forgetTurn(chatId);
    await logged("Failed to delete chat:", () => api.chat.delete({ id: chatId }));
  };

  // Closes the open chat, its rows with it.
  private showNoChat(fields: Partial<ChatStoreState> = {}): void {
    this.above = null;
    this.core.showChat(null, { ...fields, messages: [], hasOlderMessages: false, todos: [] });
  }

  readonly selectChat = (chatId: string): void => {
    this.above = null;
    this.core.showChat(chatId, {
      ...unloadedChat(),
      contextUsage: null,
      compactNotice: null,
      compacting: false,
    });
    void this.loadMessages(chatId);
    void this.loadQuestState(chatId);
    void this.refreshContextUsage();
  };

  readonly loadQuestState = async (chatId: string): Promise<void> => {
    let quest;
    try {
      quest = await api.chat.getQuestState({ chatId });
    } catch (error) {
      console.error("Failed to load quest state:", error);
      return;
    }
    if (!this.core.isOpen(chatId)) return;
    if (quest.plan_status === "draft" && typeof quest.plan === "string") {
      this.core.patch({ questPlan: { status: "draft", plan: quest.plan } });
    }
    if (quest.goal_enabled && typeof quest.goal_objective === "string") {
      this.core.patch({ questGoal: { status: "running", round: 0, objective: quest.goal_objective } });
    }
    try {
      const answer = await api.chat.getArtifacts({ chatId });
      if (this.core.isOpen(chatId)) {
        const artifacts = Array.isArray(answer?.artifacts) ? answer.artifacts : [];
        this.core.patch({ artifacts, canvasFile: pickCanvasFile(artifacts) });
      }
    } catch {
      // the panel keeps its empty list
    }
    try {
      const answer = await api.chat.getAgentRefs({ chatId });
      if (this.core.isOpen(chatId))
        this.core.patch({ agentRefs: Array.isArray(answer?.refs) ? answer.refs : [] });
    } catch {
      // likewise
    }
    try {
      const answer = await api.chat.getTodos({ chatId });
      if (this.core.isOpen(chatId))
        this.core.patch({ todos: Array.isArray(answer?.todos) ? answer.todos.map(todoRecord) : [] });
    } catch {
      // likewise
    }
  };

  readonly removeMessage = (id: string): void => {
    this.core.patch({ messages: this.core.get().messages.filter((m) => m.id !== id) });
  };

  readonly regenerate = async (): Promise<void> => {
    const chatId = this.core.get().currentChatId;
    const lastUser = () => [...this.core.get().messages].reverse().find((m) => m.role === "user");
    // The last question may lie above the rows read so far.
    if (!lastUser() && this.above !== null) {
      await this.loadWholeChat();
      if (!this.core.isOpen(chatId)) return;
    }
    const last = lastUser();
    if (!last) return;
    this.core.patch({ messages: this.core.get().messages.filter((m) => !m.error) });
    await this.sendMessage(last.content, last.images);
  };

  private updateChat(chatId: string, fields: Partial<Chat>): void {
    this.core.patch({ chats: this.core.get().chats.map((c) => (c.id === chatId ? { ...c, ...fields } : c)) });
  }

  readonly renameChat = async (chatId: string, title: string): Promise<void> => {
    this.updateChat(chatId, { title });
    await logged("Failed to rename chat:", () => api.chat.rename({ id: chatId, title }));
  };

  readonly togglePin = async (chatId: string): Promise<void> => {
    const chat = this.core.get().chats.find((c) => c.id === chatId);
    if (!chat) return;
    const pinned = !chat.pinned;
    this.core.patch({
      chats: sortChats(this.core.get().chats.map((c) => (c.id === chatId ? { ...c, pinned } : c))),
    });
    await logged("Failed to pin chat:", () => api.chat.setPinned({ id: chatId, pinned }));
  };

  readonly archiveChat = async (chatId: string): Promise<void> => {
    this.updateChat(chatId, { archived: true });
    if (this.core.isOpen(chatId)) this.showNoChat();
    await logged("Failed to archive chat:", async () => {
      await api.chat.setArchived({ id: chatId, archived: true });
      await this.loadChats();
    });
  };

  readonly restoreChat = async (chatId: string): Promise<void> => {
    this.updateChat(chatId, { archived: false });
    await logged("Failed to restore chat:", async () => {
      await api.chat.setArchived({ id: chatId, archived: false });
      await this.loadChats();
    });
  };

  readonly setChatGroup = async (chatId: string, groupName: string | null): Promise<void> => {
    this.updateChat(chatId, { group_name: groupName });
    await logged("Failed to set the chat's group:", () => api.chat.setGroup({ id: chatId, groupName }));
  };

  // Answers what the user is told: where the file went, or why it did not; null when the dialog
  // was cancelled.
  readonly exportChat = async (chatId: string): Promise<string | null> => {
    const chat = this.core.get().chats.find((c) => c.id === chatId);
    try {
      const path = await saveFileDialog({
        title: "导出对话记录",
        defaultPath: `${exportFileName(chat?.title)}.md`,
        filters: [{ name: "Markdown", extensions: ["md"] }],
      });
      if (!path) return null;
      await api.chat.export({ id: chatId, path });
      return `已导出到 ${path}`;
    } catch (error) {
      console.error("Failed to export chat:", error);
      return `导出失败：${errorText(error)}`;
    }
  };

  readonly clearArchived = async (): Promise<void> => {
    const archived = this.core.get().chats.filter((c) => c.archived);
    this.core.patch({ chats: this.core.get().chats.filter((c) => !c.archived) });
    for (const chat of archived) {
      await logged("Failed to delete chat:", () => api.chat.delete({ id: chat.id }));
    }
  };

  // Appends the error entry of a failed send or plan confirmation of `chatId`, or keeps it for
  // when that chat opens again.
  private failTurn(chatId: string | null, error: unknown): void {
    const turn = this.core.turnOf(chatId);
    const failure: DisplayMessage = {
      id: turn.replyId || randomUuid(),
      role: "assistant",
      content: mapSendError(errorText(error)),
      timestamp: nowIso(),
      error: true,
    };
    const ended: TurnState = { ...turn, streaming: false, permissionRequest: null, replyId: "" };
    if (chatId === null || this.core.isOpen(chatId)) {
      const messages = [...this.core.get().messages, failure];
      if (chatId === null) this.core.patch({ messages });
      else this.core.setTurn(chatId, ended, { messages });
      return;
    }
    this.core.setTurn(chatId, { ...ended, failure });
  }

  readonly sendMessage = async (
    text: string,
    images?: MessageImage[],
    options?: SendOptions,
  ): Promise<void> => {
    // A new chat asked for a moment ago takes the question once it is open; when it cannot be
    // made, the chat still in view takes it.
    if (this.opening !== null) await this.opening;
    if (this.refuseConcurrentSend()) return;
    // A turn stopped a moment ago: its run ends and its rows are shown before the next starts.
    const stopped = this.stoppedCall(this.core.get().currentChatId);
    if (stopped !== null) {
      await stopped;
      if (this.refuseConcurrentSend()) return;
    }
    let chatId = this.core.get().currentChatId;
    if (chatId === null) {
      const created = await this.tryCreateChat();
      if ("error" in created) {
        // Nothing is sent: the question stays in view with the error, so a retry can send it.
        this.core.patch({ messages: [...this.core.get().messages, userMessage(text, images)] });
        this.failTurn(null, created.error);
        return;
      }
      chatId = created.chat.id;
    }
    if (text.trim() === "/compact") {
      await this.compactContext();
      return;
    }
    const model = findModel(this.core.get().currentModel);
    const prefs = model ? resolveModelPrefs(model) : null;
    let kept = images ?? [];
    let content = text;
    if (kept.length > 0 && prefs && !prefs.multimodal) {
      const note = droppedImagesNote(kept.length);
      content = content === "" ? note : `${content} ${note}`;
      kept = [];
    }
    this.core.setTurn(
      chatId,
      { ...kIdleTurn, streaming: true, permissionRequest: null, replyId: randomUuid() },
      { messages: [...this.core.get().messages, userMessage(content, kept)], questPlan: null, subagents: [] },
    );
    const args = {
      chatId,
      content,
      images: kept.length > 0 ? kept : undefined,
      modelPrefs: prefs ? wirePrefs(prefs) : undefined,
      model: this.core.get().currentModel,
      mode: options?.mode,
      quest: options ? questOf(options) : undefined,
      posterType: options?.posterType,
      imageType: options?.imageType,
      imageModel: options?.imageModel,
      musicSubMode: options?.musicSubMode,
      musicModel: options?.musicModel,
    };
    await this.runTurn(chatId, () => api.chat.sendMessage(args), "Failed to send message:");
  };

  private refuseConcurrentSend(): boolean {
    if (!this.core.get().streaming) return false;
    console.warn(kConcurrentSendWarning, this.core.get().currentChatId);
    return true;
  }

  // The end of the open call of the chat's stopped turn, waited for at most kStoppedCallWaitMs;
  // null when the chat has none.
  private stoppedCall(chatId: string | null): Promise<void> | null {
    const open = chatId === null ? undefined : this.openCalls.get(chatId);
    if (open === undefined || !this.core.turnOf(chatId).closing) return null;
    let timer: ReturnType<typeof setTimeout> | undefined;
    const bound = new Promise<void>((resolve) => (timer = setTimeout(resolve, kStoppedCallWaitMs)));
    return Promise.race([open, bound]).finally(() => clearTimeout(timer));
  }

  // Runs the call that starts a turn of `chatId` and answers once the turn is over: a failure is
  // the turn's error message; a turn stopped meanwhile shows, once the call has answered, the
  // rows its run stored, since the run may have streamed past what the page had shown.
  private runTurn(chatId: string, invoke: () => Promise<unknown>, failure: string): Promise<void> {
    // A later turn of the chat (after a stopped call that did not answer in time) is not this
    // call's to end.
    const own = () => this.openCalls.get(chatId) === over;
    const call = invoke();
    const over: Promise<void> = (async () => {
      try {
        await call;
      } catch (error) {
        console.error(failure, error);
        if (own() && !this.core.turnOf(chatId).closing) this.failTurn(chatId, error);
      }
      if (own() && this.core.turnOf(chatId).closing) await this.showStoppedTurn(chatId);
    })();
    this.openCalls.set(chatId, over);
    void over.finally(() => {
      if (this.openCalls.get(chatId) === over) this.openCalls.delete(chatId);
    });
    return over;
  }

  // The stopped turn of `chatId` once its run has ended: the stored rows replace what the page
  // kept, and the turn reads as stopped unless the run had stored its answer whole.
  private async showStoppedTurn(chatId: string): Promise<void> {
    if (this.core.isOpen(chatId)) await this.loadMessages(chatId);
    const turn = this.core.turnOf(chatId);
    const interrupted = this.core.isOpen(chatId) ? stillStopped(this.core.get().messages) : turn.interrupted;
    this.core.setTurn(chatId, { ...turn, closing: false, interrupted });
  }

  readonly interrupt = async (): Promise<void> => {
    const chatId = this.core.get().currentChatId;
    if (chatId === null) return;
    this.finalizeInterrupted(chatId);
    await api.agent.interrupt({ chatId });
  };

  // The stores of the default model, one after the other, so the last model chosen is the one
  // stored.
  private defaultStored: Promise<unknown> = Promise.resolve();

  readonly setModel = async (key: string): Promise<void> => {
    this.core.patch({ currentModel: key });
    void this.refreshContextUsage();
    // A failed store leaves the earlier default; the model in use is already the new one.
    const store = () => api.model.setDefault({ key }).catch(() => {});
    this.defaultStored = this.defaultStored.then(store);
    const { currentChatId, streaming } = this.core.get();
    if (currentChatId !== null && streaming) await api.agent.setModel({ chatId: currentChatId, model: key });
  };

  readonly approveTool = async (toolName: string): Promise<void> => {
    const { currentChatId: chatId, permissionRequest: request } = this.core.get();
    if (chatId === null || request === null) return;
    await api.agent.approveTool({ chatId, toolName, toolUseId: request.tool_use_id, alwaysAllow: false });
    // The command starts only now: its time counts from the answer, not from the question.
    this.clearQuestion(chatId, request.tool_use_id, Date.now());
  };

  readonly denyTool = async (toolName: string, reason?: string): Promise<void> => {
    const { currentChatId: chatId, permissionRequest: request } = this.core.get();
    if (chatId === null || request === null) return;
    await api.agent.denyTool({ chatId, toolName, toolUseId: request.tool_use_id, reason });
    this.clearQuestion(chatId, request.tool_use_id);
  };

  // Clears the chat's question when it is still the one answered; `startedAt` restarts the time
  // of the tool that waited for it.
  private clearQuestion(chatId: string, toolUseId: string, startedAt?: number): void {
    const turn = this.core.turnOf(chatId);
    if (turn.permissionRequest?.tool_use_id !== toolUseId) return;
    const restart = startedAt !== undefined && turn.toolStartedAt !== null;
    this.core.setTurn(chatId, {
      ...turn,
      permissionRequest: null,
      toolStartedAt: restart ? startedAt : turn.toolStartedAt,
    });
  }

  readonly confirmPlan = async (): Promise<void> => {
    const chatId = this.core.get().currentChatId;
    if (chatId === null) return;
    const stopped = this.stoppedCall(chatId);
    if (stopped !== null) await stopped;
    const turn = this.core.turnOf(chatId);
    this.core.setTurn(
      chatId,
      {
        ...turn,
        streaming: true,
        streamingText: "",
        toolCalls: [],
        streamSegments: [],
        replyId: randomUuid(),
      },
      { questPlan: null, subagents: [] },
    );
    const model = this.core.get().currentModel;
    await this.runTurn(chatId, () => api.chat.confirmPlan({ chatId, model }), "Failed to confirm plan:");
  };

  readonly rejectPlan = async (): Promise<void> => {
    const chatId = this.core.get().currentChatId;
    if (chatId === null) return;
    this.core.patch({ questPlan: null });
    await logged("Failed to reject plan:", () => api.chat.rejectPlan({ chatId }));
  };

  // The context window of the current model: its chosen length, else 256000.
  readonly currentContextWindow = (): number => {
    const model = findModel(this.core.get().currentModel);
    return model ? resolveModelPrefs(model).contextTokens : kFallbackContextTokens;
  };

  readonly refreshContextUsage = async (): Promise<void> => {
    const chatId = this.core.get().currentChatId;
    if (chatId === null) return;
    try {
      const usage = await api.chat.contextUsage({ chatId, contextTokens: this.currentContextWindow() });
      if (usage && this.core.isOpen(usage.chat_id)) this.core.patch({ contextUsage: usage });
    } catch (error) {
      console.error("Failed to load context usage:", error);
    }
  };

  readonly compactContext = async (): Promise<void> => {
    const { currentChatId: chatId, streaming, compacting } = this.core.get();
    if (chatId === null || streaming || compacting) return;
    this.core.patch({ compacting: true, compactNotice: kCompactNotices.running });
    try {
      await api.chat.compact({
        chatId,
        model: this.core.get().currentModel,
        contextTokens: this.currentContextWindow(),
      });
    } catch (error) {
      this.core.patch({ compacting: false, compactNotice: kCompactNotices.failedPrefix + errorText(error) });
      this.scheduleCompactNoticeClear();
    }
  };
}

// A stored to-do for the panel: its `depends_on` is whatever JSON the row held, kept when it is a
// list of ids.
function todoRecord(item: TodoItem): TodoRecord {
  const ids = Array.isArray(item.depends_on)
    ? item.depends_on.filter((id): id is string => typeof id === "string")
    : [];
  return { id: item.id, content: item.content, status: item.status, depends_on: ids };
}

function userMessage(content: string, images?: MessageImage[]): DisplayMessage {
  const message: DisplayMessage = { id: randomUuid(), role: "user", content, timestamp: nowIso() };
  if (images && images.length > 0) message.images = images;
  return message;
}

function wirePrefs(prefs: ReturnType<typeof resolveModelPrefs>): ModelPrefs {
  const wire: ModelPrefs = {
    streaming: prefs.streaming,
    contextTokens: prefs.contextTokens,
    multimodal: prefs.multimodal,
    thinkingEnabled: prefs.thinking.enabled,
    thinkingLevel: prefs.thinking.level,
  };
  if (prefs.temperature !== undefined) wire.temperature = prefs.temperature;
  return wire;
}

function questOf(options: SendOptions): QuestOptions {
  const quest: QuestOptions = {
    specEnabled: options.specEnabled === true,
    goalEnabled: options.goalEnabled === true,
  };
  for (const key of ["teamMode", "videoSubMode", "videoModel", "musicSubMode", "musicModel"] as const) {
    if (options[key] !== undefined) quest[key] = options[key];
  }
  return quest;
}

// The page's store; its event handlers are subscribed by the page's start-up.
export const chatStore = new ChatStore();

export function useChatStore<T>(select: (state: ChatStoreState) => T): T {
  return chatStore.use(select);
}
