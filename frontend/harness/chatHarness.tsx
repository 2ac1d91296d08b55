// The chat harness page: the conversation views bound to a chat store, over a scripted host that
// answers the chat commands and lets the test emit the agent loop's events. Everything a test
// drives is on `window.__harness`.
import { flushSync } from "react-dom";
import { createRoot } from "react-dom/client";
import type { QuenlowBridge } from "../src/api/bridge";
import { ChatStore } from "../src/chat/chatStore";
import { PermissionCard } from "../src/chat/view/cards/PermissionCard";
import { SelectionPopover } from "../src/chat/view/cards/SelectionPopover";
import { ChatConversation } from "../src/chat/view/conversation/ChatConversation";
import { TurnIndicator } from "../src/chat/view/steps/TurnIndicator";
import { conversationRows, replyPieces, type RowSize } from "./fixtures";
import "../src/theme/theme.css";
import "../src/theme/base.css";
import "../src/controls/controls.css";
import "../src/controls/primitives.css";
import "./harness.css";

type Handler = (payload: unknown) => void;

class ScriptedHost implements QuenlowBridge {
  readonly windowLabel = "main";
  readonly calls: { cmd: string; args: Record<string, unknown> }[] = [];
  readonly handlers = new Map<string, Set<Handler>>();
  chats = new Map<string, { count: number; size: RowSize }>();
  private pendingSend: (() => void) | null = null;

  invoke(cmd: string, args: Record<string, unknown>): Promise<unknown> {
    this.calls.push({ cmd, args });
    const chatId = String(args.chatId ?? args.id ?? "");
    switch (cmd) {
      case "get_chat_messages": {
        const chat = this.chats.get(chatId) ?? { count: 0, size: "short" };
        return Promise.resolve(conversationRows(chatId, chat.count, chat.size));
      }
      case "get_quest_state":
        return Promise.resolve({
          chat_id: chatId,
          workspace_mode: "chat",
          team_mode: "agent",
          spec_enabled: false,
          goal_enabled: false,
          goal_objective: null,
          plan_status: "none",
          plan: null,
        });
      case "get_artifacts":
        return Promise.resolve({ chat_id: chatId, artifacts: [] });
      case "get_agent_refs":
        return Promise.resolve({ chat_id: chatId, refs: [] });
      case "get_todos":
        return Promise.resolve({ chat_id: chatId, todos: [] });
      case "get_context_usage":
        return Promise.resolve({
          chat_id: chatId,
          total_tokens: 1000,
          window_tokens: 256000,
          percent: 0.4,
          message_count: 0,
          image_count: 0,
          summary_exists: false,
          categories: [],
        });
      case "send_message":
        return new Promise((resolve) => (this.pendingSend = () => resolve(null)));
      case "interrupt_agent":
      case "approve_tool":
      case "deny_tool":
      case "set_default_model":
        return Promise.resolve(null);
      default:
        return Promise.reject(`Command ${cmd} not found`);
    }
  }

  listen(event: string, handler: Handler): () => void {
    let set = this.handlers.get(event);
    if (!set) this.handlers.set(event, (set = new Set()));
    const entry: Handler = (payload) => handler(payload);
    set.add(entry);
    return () => set.delete(entry);
  }

  emit(event: string, payload: unknown): void {
    for (const handler of [...(this.handlers.get(event) ?? [])]) handler(payload);
  }

  finishSend(): void {
    this.pendingSend?.();
    this.pendingSend = null;
  }
}

const host = new ScriptedHost();
window.__QUENLOW__ = host;
const store = new ChatStore();

function Composer() {
  const request = store.use((s) => s.permissionRequest);
  return (
    <div className="h-composer">
      {request && (
        <PermissionCard
          request={request}
          onApprove={() => void store.approveTool(request.tool_name)}
          onDeny={() => void store.denyTool(request.tool_name)}
        />
      )}
      <TurnIndicator store={store} />
    </div>
  );
}

function Page() {
  return (
    <div className="h-page">
      <div className="h-main">
        <ChatConversation store={store} id="chat-main-column" />
      </div>
      <Composer />
      <SelectionPopover />
    </div>
  );
}

const nextFrame = () => new Promise<number>((resolve) => requestAnimationFrame(resolve));
// A task of its own, without the 4 ms clamp of nested timers.
const channel = new MessageChannel();
const queue: (() => void)[] = [];
channel.port1.onmessage = () => queue.shift()?.();
const nextTask = () => new Promise<void>((resolve) => (queue.push(resolve), channel.port2.postMessage(null)));

function chunk(chatId: string, content: string, done = false) {
  return { chat_id: chatId, content, reasoning: null, done, usage: null };
}

interface ViewPosition {
  first: number;
  offset: number;
  bottom: number;
}

// Where the view stands: the first row in sight (-1 for none), how far its top lies above the
// list's top edge, and the distance from the bottom, in pixels.
function viewPosition(): ViewPosition {
  const list = document.getElementById("chat-main-column")!;
  const top = list.getBoundingClientRect().top;
  const row = [...list.querySelectorAll<HTMLElement>(".q-message-row")].find(
    (r) => r.getBoundingClientRect().bottom > top + 1,
  );
  return {
    first: row ? Number(row.dataset.index) : -1,
    offset: row ? top - row.getBoundingClientRect().top : 0,
    bottom: list.scrollHeight - list.scrollTop - list.clientHeight,
  };
}

interface LinePosition {
  text: string | null;
  offset: number;
  bottom: number;
}

// Where a line stands: the first block of formatted text in sight, by its text, and how far its
// top lies below the list's top edge; and the distance from the bottom, in pixels.
function linePosition(): LinePosition {
  const list = document.getElementById("chat-main-column")!;
  const top = list.getBoundingClientRect().top;
  const line = [...list.querySelectorAll(".q-md > *")].find((el) => el.getBoundingClientRect().top >= top);
  return {
    text: line ? line.textContent : null,
    offset: line ? line.getBoundingClientRect().top - top : 0,
    bottom: list.scrollHeight - list.scrollTop - list.clientHeight,
  };
}

const harness = {
  store,
  host,
  rows: () => document.querySelectorAll("#chat-main-column .q-message-row").length,
  renders: () => Object.fromEntries(window.__quenlowRenders ?? new Map()),
  resetRenders: () => window.__quenlowRenders?.clear(),
  // Opens a chat of `count` stored messages of the given size; resolves to the milliseconds
  // until its rows were painted (two frames after they appeared).
  async open(chatId: string, count: number, size: RowSize = "short"): Promise<number> {
    host.chats.set(chatId, { count, size });
    const start = performance.now();
    store.selectChat(chatId);
    while (store.get().messages.length !== count || (count > 0 && harness.rows() === 0)) await nextFrame();
    await nextFrame();
    await nextFrame();
    return performance.now() - start;
  },
  emit: (event: string, payload: unknown) => host.emit(event, payload),
  position: viewPosition,
  line: linePosition,
  // Resolves once the list has kept its scroll position and height for two frames.
  async settle(): Promise<void> {
    const list = document.getElementById("chat-main-column")!;
    const shape = () => `${list.scrollTop} ${list.scrollHeight}`;
    let still = 0;
    for (let last = shape(); still < 2;) {
      await nextFrame();
      const now = shape();
      still = now === last ? still + 1 : 0;
      last = now;
    }
  },
  async send(text: string): Promise<void> {
    void store.sendMessage(text);
    await nextFrame();
  },
  // Streams `count` pieces of reply to the question sent, two frames apart (rendered, laid out
  // and followed); answers the view's position after each piece.
  async follow(count: number): Promise<ViewPosition[]> {
    const chatId = store.get().currentChatId!;
    const positions: ViewPosition[] = [];
    for (const piece of replyPieces(count)) {
      host.emit("agent:stream_chunk", chunk(chatId, piece));
      await nextFrame();
      await nextFrame();
      positions.push(viewPosition());
    }
    return positions;
  },
  // Streams one piece of reply to the question sent.
  say(text: string): void {
    host.emit("agent:stream_chunk", chunk(store.get().currentChatId!, text));
  },
  // Sends a question and streams `count` pieces of reply, each in its own task; answers the
  // render time of each piece (the event handled, rendered and laid out) in milliseconds.
  async stream(count: number, text = "hello"): Promise<{ times: number[]; text: string }> {
    const chatId = store.get().currentChatId!;
    await harness.send(text);
    const pieces = replyPieces(count);
    const times: number[] = [];
    const list = document.getElementById("chat-main-column")!;
    for (const piece of pieces) {
      await nextTask();
      const start = performance.now();
      flushSync(() => host.emit("agent:stream_chunk", chunk(chatId, piece)));
      void list.scrollHeight;
      times.push(performance.now() - start);
    }
    return { times, text: pieces.join("") };
  },
  // Sends `question` and answers it with `answer` in one piece.
  async reply(question: string, answer: string): Promise<void> {
    await harness.send(question);
    host.emit("agent:stream_chunk", chunk(store.get().currentChatId!, answer));
    await harness.finish();
  },
  async finish(): Promise<void> {
    const chatId = store.get().currentChatId!;
    host.emit("agent:stream_chunk", chunk(chatId, "", true));
    host.finishSend();
    await nextFrame();
    await nextFrame();
  },
  nextFrame,
};

declare global {
  interface Window {
    __harness: typeof harness;
  }
}

window.__harness = harness;
void store.listen().then(() => {
  createRoot(document.getElementById("root")!).render(<Page />);
  document.body.dataset.ready = "true";
});
