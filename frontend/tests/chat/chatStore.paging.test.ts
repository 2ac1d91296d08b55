// The chat store reading a long chat in pages: it opens with the chat's last rows, reads the rows
// above a page at a time (or all at once for the readers that need the whole conversation), and
// keeps the rows it read when it reads the chat's end again.
import { beforeEach, describe, expect, it, vi } from "vitest";
import { ChatStore } from "../../src/chat/chatStore";
import { kPageRows } from "../../src/chat/chatPaging";
import type { CommandArgs } from "../../src/api/bridge";
import { installBridge, type FakeBridge } from "../fakes/fakeBridge";

let bridge: FakeBridge;
let store: ChatStore;

const flush = async () => {
  for (let i = 0; i < 5; i++) await new Promise((resolve) => setTimeout(resolve, 0));
};

interface Row {
  message_id: string;
  role: string;
  parts: string;
  created_at: string;
  sequence: number;
}

// A stored row numbered `k`: a question for even numbers, an answer for odd ones; `shows` false
// gives a row that converts to nothing (a tool row without text).
function row(k: number, shows = true): Row {
  const parts = shows
    ? JSON.stringify([{ type: "text", text: `t${k}` }])
    : JSON.stringify([{ type: "tool_use" }]);
  return {
    message_id: String(k),
    role: k % 2 === 0 ? "user" : "assistant",
    parts,
    created_at: "",
    sequence: k,
  };
}

// Answers get_chat_messages from `rows` as the back end does: the last `limit` rows below
// `beforeSequence`, in order.
function serve(rows: () => Row[]) {
  return (args: CommandArgs) => {
    const { beforeSequence: before, limit } = args;
    let picked = rows();
    if (typeof before === "number") picked = picked.filter((r) => r.sequence < before);
    if (typeof limit === "number") picked = picked.slice(-limit);
    return picked;
  };
}

const numbers = (from: number, to: number) => Array.from({ length: to - from }, (_, i) => String(from + i));
const shownIds = () => store.get().messages.map((m) => m.id);
const reads = () => bridge.callsOf("get_chat_messages");

let chatRows: Row[];

beforeEach(() => {
  bridge = installBridge();
  chatRows = Array.from({ length: 300 }, (_, k) => row(k));
  bridge.answer(
    "get_chat_messages",
    serve(() => chatRows),
  );
  bridge.answer("get_quest_state", () => ({
    chat_id: "A",
    plan_status: "none",
    plan: null,
    goal_enabled: false,
  }));
  bridge.answer("get_artifacts", () => ({ chat_id: "A", artifacts: [] }));
  bridge.answer("get_agent_refs", () => ({ chat_id: "A", refs: [] }));
  bridge.answer("get_todos", () => ({ chat_id: "A", todos: [] }));
  bridge.answer("get_context_usage", () => new Promise(() => {}));
  store = new ChatStore();
  vi.spyOn(console, "error").mockImplementation(() => {});
  // No frame is painted in these tests; the rows of a long answer wait for none.
  vi.spyOn(window, "requestAnimationFrame").mockImplementation((frame) => {
    frame(0);
    return 0;
  });
});

describe("opening a long chat", () => {
  it("reads one page of its end and shows it; rows remain above", async () => {
    store.selectChat("A");
    await flush();
    expect(reads()).toEqual([{ id: "A", limit: kPageRows }]);
    expect(shownIds()).toEqual(numbers(250, 300));
    expect(store.get().hasOlderMessages).toBe(true);
  });

  it.each([
    ["fewer rows than a page", 30, false],
    ["exactly a page (a read below it tells)", kPageRows, true],
    ["no rows", 0, false],
  ])("a chat of %s", async (_name, count, older) => {
    chatRows = chatRows.slice(0, count);
    store.selectChat("A");
    await flush();
    expect(shownIds()).toEqual(numbers(0, count));
    expect(store.get().hasOlderMessages).toBe(older);
  });

  it("a last page that shows nothing brings the pages above it until one shows", async () => {
    chatRows = chatRows.map((r) => (r.sequence >= 150 ? row(r.sequence, false) : r));
    store.selectChat("A");
    await flush();
    expect(reads().map((args) => args.beforeSequence)).toEqual([undefined, 250, 200, 150]);
    expect(shownIds()).toEqual(numbers(100, 150));
    expect(store.get().hasOlderMessages).toBe(true);
  });

  it("a chat whose rows all show nothing reads down to its first row and shows none", async () => {
    chatRows = chatRows.slice(0, 120).map((r) => row(r.sequence, false));
    store.selectChat("A");
    await flush();
    expect(reads().map((args) => args.beforeSequence)).toEqual([undefined, 70, 20]);
    expect(shownIds()).toEqual([]);
    expect(store.get().hasOlderMessages).toBe(false);
  });
});

describe("the rows above", () => {
  beforeEach(async () => {
    store.selectChat("A");
    await flush();
  });

  it("come a page at a time above the shown ones, which stay the same records", async () => {
    const shown = store.get().messages;
    await store.loadOlderMessages();
    expect(reads().at(-1)).toEqual({ id: "A", limit: kPageRows, beforeSequence: 250 });
    expect(shownIds()).toEqual(numbers(200, 300));
    expect(store.get().messages.slice(50)).toEqual(shown);
    store
      .get()
      .messages.slice(50)
      .forEach((message, i) => expect(message).toBe(shown[i]));
    for (let page = 0; page < 4; page++) await store.loadOlderMessages();
    expect(shownIds()).toEqual(numbers(0, 300));
    // A full page cannot tell it holds the first row: one more read finds none below it.
    expect(store.get().hasOlderMessages).toBe(true);
    await store.loadOlderMessages();
    expect(reads().at(-1)).toEqual({ id: "A", limit: kPageRows, beforeSequence: 0 });
    expect(shownIds()).toEqual(numbers(0, 300));
    expect(store.get().hasOlderMessages).toBe(false);
    // Read to its first row, the chat reads no more.
    const count = reads().length;
    await store.loadOlderMessages();
    expect(reads().length).toBe(count);
  });

  it("asked for again while a page is on its way, are that one page", async () => {
    await Promise.all([store.loadOlderMessages(), store.loadOlderMessages(), store.loadOlderMessages()]);
    expect(reads().length).toBe(2);
    expect(shownIds()).toEqual(numbers(200, 300));
  });

  it("a page above that shows nothing brings the next one at once", async () => {
    chatRows = chatRows.map((r) => (r.sequence >= 150 && r.sequence < 250 ? row(r.sequence, false) : r));
    await store.loadOlderMessages();
    expect(
      reads()
        .slice(1)
        .map((args) => args.beforeSequence),
    ).toEqual([250, 200, 150]);
    expect(shownIds()).toEqual([...numbers(100, 150), ...numbers(250, 300)]);
  });

  it("all of them, for a reader of the whole conversation, in one read after the page on its way", async () => {
    const page = store.loadOlderMessages();
    const whole = store.loadWholeChat();
    await Promise.all([page, whole]);
    expect(reads().slice(1)).toEqual([
      { id: "A", limit: kPageRows, beforeSequence: 250 },
      { id: "A", beforeSequence: 200 },
    ]);
    expect(shownIds()).toEqual(numbers(0, 300));
    expect(store.get().hasOlderMessages).toBe(false);
  });

  it("keep what the page added meanwhile below them", async () => {
    let answer!: (rows: Row[]) => void;
    bridge.answer("get_chat_messages", () => new Promise((resolve) => (answer = resolve)));
    const older = store.loadOlderMessages();
    store.removeMessage("299");
    answer(chatRows.slice(200, 250));
    await older;
    expect(shownIds()).toEqual(numbers(200, 299));
  });

  it("of a chat no longer open, or opened again since, are dropped", async () => {
    let answer!: (rows: Row[]) => void;
    bridge.answer("get_chat_messages", () => new Promise((resolve) => (answer = resolve)));
    const older = store.loadOlderMessages();
    const late = answer;
    bridge.answer(
      "get_chat_messages",
      serve(() => chatRows),
    );
    store.selectChat("A");
    await flush();
    late(chatRows.slice(0, 50));
    await older;
    expect(shownIds()).toEqual(numbers(250, 300));
    expect(store.get().hasOlderMessages).toBe(true);
  });

  it("of a chat opened since are read for it, whatever read of the chat before is on its way", async () => {
    bridge.answer("get_chat_messages", () => new Promise(() => {}));
    void store.loadOlderMessages();
    bridge.answer(
      "get_chat_messages",
      serve(() => chatRows),
    );
    store.selectChat("B");
    await flush();
    await store.loadOlderMessages();
    expect(reads().at(-1)).toEqual({ id: "B", limit: kPageRows, beforeSequence: 250 });
    expect(shownIds()).toEqual(numbers(200, 300));
  });

  it("that fail to come leave the view as it was and can be asked for again", async () => {
    bridge.answer("get_chat_messages", () => {
      throw "db locked";
    });
    await store.loadOlderMessages();
    expect(shownIds()).toEqual(numbers(250, 300));
    expect(store.get().hasOlderMessages).toBe(true);
    expect(console.error).toHaveBeenCalledWith("Failed to load older messages:", "db locked");
    bridge.answer(
      "get_chat_messages",
      serve(() => chatRows),
    );
    await store.loadOlderMessages();
    expect(shownIds()).toEqual(numbers(200, 300));
  });
});

describe("a back end that answers every row to every read", () => {
  it("shows each row once and reads no more above", async () => {
    bridge.answer("get_chat_messages", () => chatRows);
    store.selectChat("A");
    await flush();
    expect(shownIds()).toEqual(numbers(0, 300));
    await store.loadOlderMessages();
    expect(shownIds()).toEqual(numbers(0, 300));
    expect(store.get().hasOlderMessages).toBe(false);
  });
});

describe("readers of the whole conversation", () => {
  it("the last question above the rows read is found and sent again", async () => {
    // The chat's last 150 rows are answers: its last question is row 148.
    chatRows = chatRows.map((r) => (r.sequence > 148 ? { ...row(r.sequence), role: "assistant" } : r));
    bridge.answer("send_message", () => null);
    store.selectChat("A");
    await flush();
    expect(store.get().messages.some((m) => m.role === "user")).toBe(false);
    await store.regenerate();
    expect(reads().at(-1)).toEqual({ id: "A", beforeSequence: 250 });
    expect(bridge.callsOf("send_message")[0]).toMatchObject({ chatId: "A", content: "t148" });
  });

  it("closing the chat leaves nothing to read above", async () => {
    bridge.answer("delete_chat", () => null);
    store.selectChat("A");
    await flush();
    await store.deleteChat("A");
    expect(store.get().hasOlderMessages).toBe(false);
    const count = reads().length;
    await store.loadWholeChat();
    expect(reads().length).toBe(count);
  });
});

describe("reading the chat's end again (a stopped turn's rows)", () => {
  it("reads down to the rows it holds and keeps those above them", async () => {
    store.selectChat("A");
    await flush();
    await store.loadOlderMessages();
    // The run stored 120 rows meanwhile.
    chatRows = [...chatRows, ...Array.from({ length: 120 }, (_, i) => row(300 + i))];
    await store.loadMessages("A");
    expect(
      reads()
        .slice(2)
        .map((args) => args.beforeSequence),
    ).toEqual([undefined, 370, 320]);
    expect(shownIds()).toEqual(numbers(200, 420));
    expect(store.get().hasOlderMessages).toBe(true);
    await store.loadOlderMessages();
    expect(reads().at(-1)?.beforeSequence).toBe(200);
    expect(shownIds()).toEqual(numbers(150, 420));
  });

  it("replaces what the page made of the turn with the rows stored", async () => {
    bridge.answer("send_message", () => null);
    store.selectChat("A");
    await flush();
    chatRows = [...chatRows, row(300), row(301)];
    await store.sendMessage("t300");
    const madeHere = store.get().messages.at(-1)!;
    expect(madeHere.id).not.toBe("300");
    await store.loadMessages("A");
    expect(shownIds()).toEqual(numbers(250, 302));
  });
});
