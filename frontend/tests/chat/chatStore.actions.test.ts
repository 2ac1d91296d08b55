// The chat store's actions against the fake bridge.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { ChatStore, exportFileName, kConcurrentSendWarning } from "../../src/chat/chatStore";
import { kModelPrefsKey, modelCatalog, type CatalogModel } from "../../src/chat/modelCatalog";
import type { Chat } from "../../src/api/contract.gen";
import { installBridge, type FakeBridge } from "../fakes/fakeBridge";

let bridge: FakeBridge;
let store: ChatStore;

const chat = (id: string, fields: Partial<Chat> = {}): Chat => ({
  id,
  title: "新对话",
  mode: "agent",
  model: "m",
  agent_id: null,
  pinned: false,
  archived: false,
  group_name: null,
  workspace_mode: null,
  team_mode: null,
  spec_enabled: null,
  goal_enabled: null,
  goal_objective: null,
  plan_json: null,
  plan_status: null,
  context_summary: null,
  summary_seq: null,
  work_dir: null,
  task_id: null,
  created_at: "2026-01-01 00:00:00",
  updated_at: "2026-01-01 00:00:00",
  ...fields,
});

const model = (fields: Partial<CatalogModel>): CatalogModel => ({
  key: "m",
  sortOrder: 0,
  enabled: true,
  ...fields,
});
const image = (name: string) => ({ data: "data:image/png;base64,AA", mediaType: "image/png", name });
const flush = () => new Promise((resolve) => setTimeout(resolve, 0));
const pending = () => new Promise(() => {});

function quest(fields: Record<string, unknown> = {}) {
  return () => ({
    chat_id: "A",
    workspace_mode: "chat",
    team_mode: "agent",
    spec_enabled: false,
    goal_enabled: false,
    goal_objective: null,
    plan_status: "none",
    plan: null,
    ...fields,
  });
}

beforeEach(() => {
  bridge = installBridge();
  bridge.answer("get_chat_messages", () => []);
  bridge.answer("get_quest_state", quest());
  bridge.answer("get_artifacts", () => ({ chat_id: "A", artifacts: [] }));
  bridge.answer("get_agent_refs", () => ({ chat_id: "A", refs: [] }));
  bridge.answer("get_todos", () => ({ chat_id: "A", todos: [] }));
  bridge.answer("get_context_usage", pending);
  bridge.answer("create_chat", () => chat("N"));
  store = new ChatStore();
  modelCatalog.set({ models: [], loaded: false, loading: false, failed: false });
  vi.spyOn(console, "error").mockImplementation(() => {});
});

afterEach(() => {
  modelCatalog.set({ models: [], loaded: false, loading: false, failed: false });
});

describe("opening chats", () => {
  it("loadMessages converts the rows and leaves out those that show nothing", async () => {
    bridge.answer("get_chat_messages", () => [
      { message_id: "1", role: "user", parts: '[{"type":"text","text":"q"}]', created_at: "t1" },
      { message_id: "2", role: "assistant", parts: "broken", created_at: "t2" },
      { message_id: "3", role: "assistant", parts: '[{"type":"text","text":"a"}]', created_at: "t3" },
    ]);
    store.selectChat("A");
    await flush();
    expect(store.get().messages.map((m) => m.id)).toEqual(["1", "3"]);
  });

  describe("a long chat", () => {
    const rows = Array.from({ length: 100 }, (_, i) => ({
      message_id: String(i),
      role: i % 2 === 0 ? "user" : "assistant",
      parts: JSON.stringify([{ type: "text", text: `t${i}` }]),
      created_at: "",
    }));
    const numbers = (from: number, to: number) =>
      Array.from({ length: to - from }, (_, i) => String(from + i));
    const shownIds = () => store.get().messages.map((m) => m.id);
    // The page's frames, run when the test says.
    let frames: FrameRequestCallback[];
    const paint = async () => {
      for (const frame of frames.splice(0)) frame(0);
      await flush();
    };

    beforeEach(() => {
      frames = [];
      vi.spyOn(window, "requestAnimationFrame").mockImplementation((frame) => frames.push(frame));
      bridge.answer("get_chat_messages", () => rows);
    });

    it("shows its last rows first and the rows above them after that paint", async () => {
      store.selectChat("A");
      await flush();
      expect(shownIds()).toEqual(numbers(60, 100));
      await paint();
      expect(shownIds()).toEqual(numbers(0, 100));
    });

    it("keeps what the page changed before that paint", async () => {
      store.selectChat("A");
      await flush();
      store.removeMessage("70");
      await paint();
      expect(shownIds()).toEqual(numbers(0, 100).filter((id) => id !== "70"));
    });

    it("adds nothing to a chat opened since", async () => {
      store.selectChat("A");
      await flush();
      bridge.answer("get_chat_messages", () => []);
      store.selectChat("B");
      await flush();
      await paint();
      expect(shownIds()).toEqual([]);
    });
  });

  it("an answer for a chat no longer open is dropped", async () => {
    let answer!: (rows: unknown) => void;
    bridge.answer("get_chat_messages", () => new Promise((resolve) => (answer = resolve)));
    store.selectChat("A");
    bridge.answer("get_chat_messages", () => []);
    store.selectChat("B");
    answer([{ message_id: "1", role: "user", parts: '[{"type":"text","text":"q"}]', created_at: "" }]);
    await flush();
    expect(store.get().messages).toEqual([]);
  });

  it("a chat opened twice at once shows its rows once, from the later load", async () => {
    const answers: Array<(rows: unknown) => void> = [];
    bridge.answer("get_chat_messages", () => new Promise((resolve) => answers.push(resolve)));
    const row = (id: string) => ({
      message_id: id,
      role: "user",
      parts: '[{"type":"text","text":"q"}]',
      created_at: "",
    });
    store.selectChat("A");
    void store.loadMessages("A");
    answers[0]!([row("1")]);
    await flush();
    answers[1]!([row("1"), row("2")]);
    await flush();
    expect(store.get().messages.map((m) => m.id)).toEqual(["1", "2"]);
  });

  it("loadQuestState takes a draft plan, a goal and the side lists", async () => {
    bridge.answer(
      "get_quest_state",
      quest({ plan_status: "draft", plan: "1. do", goal_enabled: true, goal_objective: "ship" }),
    );
    bridge.answer("get_todos", () => ({
      chat_id: "A",
      todos: [{ id: "1", content: "c", status: "pending", depends_on: [] }],
    }));
    bridge.answer("get_artifacts", () => {
      throw "db locked";
    });
    store.selectChat("A");
    await flush();
    expect(store.get()).toMatchObject({
      questPlan: { status: "draft", plan: "1. do" },
      questGoal: { status: "running", round: 0, objective: "ship" },
      artifacts: [],
      todos: [{ id: "1" }],
    });
  });

  it("a failed quest state skips the side lists", async () => {
    bridge.answer("get_quest_state", () => {
      throw "x";
    });
    store.selectChat("A");
    await flush();
    expect(bridge.callsOf("get_todos")).toEqual([]);
  });
});

describe("sendMessage", () => {
  it("with no chat open creates one with the current model and sends into it", async () => {
    bridge.answer("send_message", () => null);
    await store.setModel("m");
    await store.sendMessage("hello");
    expect(bridge.callsOf("create_chat")).toEqual([{ model: "m" }]);
    expect(bridge.callsOf("send_message")).toEqual([{ chatId: "N", content: "hello", model: "m" }]);
    expect(store.get().currentChatId).toBe("N");
    expect(store.get().messages).toEqual([expect.objectContaining({ role: "user", content: "hello" })]);
  });

  it("a new chat takes the open chat's agent", async () => {
    bridge.answer("list_chats", () => [chat("A", { agent_id: "ag1" })]);
    await store.loadChats();
    store.selectChat("A");
    await store.createChat("/w");
    expect(bridge.callsOf("create_chat")).toEqual([{ model: "", workDir: "/w", agentId: "ag1" }]);
  });

  it.each([
    ["is made: the send goes into it", () => chat("N"), "N"],
    [
      "cannot be made: the send goes into the chat in view",
      () => {
        throw "offline";
      },
      "A",
    ],
  ])("a send while a new chat is on its way waits for it; when the chat %s", async (_name, made, into) => {
    bridge.answer("send_message", pending);
    store.selectChat("A");
    let answer!: () => void;
    bridge.answer("create_chat", () => new Promise<void>((resolve) => (answer = resolve)).then(made));
    const created = store.createChat();
    void store.sendMessage("look", [image("a.png")]);
    await flush();
    expect(bridge.callsOf("send_message")).toEqual([]);
    answer();
    await created;
    await flush();
    expect(bridge.callsOf("send_message")).toEqual([
      { chatId: into, content: "look", images: [image("a.png")], model: "" },
    ]);
    expect(store.get().currentChatId).toBe(into);
    expect(store.get().messages).toEqual([
      expect.objectContaining({ role: "user", content: "look", images: [image("a.png")] }),
    ]);
  });

  it("a chat that cannot be created stops the send and shows the error", async () => {
    bridge.answer("create_chat", () => {
      throw "未登录，请先登录账号";
    });
    await store.sendMessage("hello");
    expect(bridge.callsOf("send_message")).toEqual([]);
    expect(store.get().streaming).toBe(false);
    expect(store.get().messages).toEqual([
      expect.objectContaining({ role: "user", content: "hello" }),
      expect.objectContaining({ role: "assistant", content: "发送失败：未登录，请先登录账号", error: true }),
    ]);
  });

  it("a create_chat answering null stops the send too", async () => {
    bridge.answer("create_chat", () => null);
    expect(await store.createChat()).toBeNull();
    await store.sendMessage("hello");
    expect(bridge.callsOf("send_message")).toEqual([]);
    expect(store.get().messages.at(-1)).toMatchObject({ error: true, content: "发送失败：创建会话失败" });
  });

  it("a retry after a failed create sends the question into the new chat", async () => {
    bridge.answer("create_chat", () => {
      throw "offline";
    });
    await store.sendMessage("hello");
    bridge.answer("create_chat", () => chat("N"));
    bridge.answer("send_message", pending);
    void store.regenerate();
    await flush();
    expect(bridge.callsOf("send_message")).toEqual([{ chatId: "N", content: "hello", model: "" }]);
    expect(store.get().messages.map((m) => m.role)).toEqual(["user"]);
  });

  it("/compact with blanks around it compacts, creating a chat first", async () => {
    bridge.answer("compact_context", pending);
    void store.sendMessage("  /compact \n");
    await flush();
    expect(bridge.callsOf("create_chat")).toHaveLength(1);
    expect(bridge.callsOf("compact_context")).toEqual([{ chatId: "N", model: "", contextTokens: 256000 }]);
    expect(bridge.callsOf("send_message")).toEqual([]);
  });

  it.each([
    ["with text", "look", "look （当前模型不支持图片输入，已忽略 2 张图片）"],
    ["without text", "", "（当前模型不支持图片输入，已忽略 2 张图片）"],
  ])("a model without image input drops the images %s", async (_name, typed, sent) => {
    modelCatalog.set({ models: [model({ multimodal: false })], loaded: true, loading: false, failed: false });
    bridge.answer("send_message", () => null);
    store.selectChat("A");
    await store.setModel("m");
    await store.sendMessage(typed, [image("a.png"), image("b.png")]);
    const args = bridge.callsOf("send_message")[0]!;
    expect(args.content).toBe(sent);
    expect(args.images).toBeUndefined();
    expect(args.modelPrefs).toEqual({
      streaming: true,
      contextTokens: 256000,
      multimodal: false,
      thinkingEnabled: false,
      thinkingLevel: "medium",
    });
    expect(store.get().messages.at(-1)).toEqual(expect.objectContaining({ content: sent }));
    expect(store.get().messages.at(-1)!.images).toBeUndefined();
  });

  it("a model not in the catalogue sends the images and no preferences", async () => {
    bridge.answer("send_message", () => null);
    store.selectChat("A");
    await store.sendMessage("x", [image("a.png")]);
    const args = bridge.callsOf("send_message")[0]!;
    expect(args.images).toEqual([image("a.png")]);
    expect(args.modelPrefs).toBeUndefined();
  });

  it("sends the chosen temperature and the composer's options", async () => {
    modelCatalog.set({
      models: [model({ multimodal: true, reasoning: true })],
      loaded: true,
      loading: false,
      failed: false,
    });
    localStorage.setItem(
      kModelPrefsKey,
      JSON.stringify({ m: { temperature: 0.3, thinking: { level: "high" } } }),
    );
    bridge.answer("send_message", () => null);
    store.selectChat("A");
    await store.setModel("m");
    await store.sendMessage("x", undefined, {
      mode: "image",
      specEnabled: false,
      goalEnabled: false,
      teamMode: "agent",
      imageType: "poster",
      posterType: "p",
      imageModel: "im",
    });
    expect(bridge.callsOf("send_message")[0]).toEqual({
      chatId: "A",
      content: "x",
      modelPrefs: {
        streaming: true,
        contextTokens: 256000,
        multimodal: true,
        thinkingEnabled: true,
        thinkingLevel: "high",
        temperature: 0.3,
      },
      model: "m",
      mode: "image",
      quest: { specEnabled: false, goalEnabled: false, teamMode: "agent" },
      posterType: "p",
      imageType: "poster",
      imageModel: "im",
    });
  });

  it("a send while the open chat streams does nothing", async () => {
    bridge.answer("send_message", pending);
    store.selectChat("A");
    void store.sendMessage("one");
    const warned = vi.spyOn(console, "warn").mockImplementation(() => {});
    await store.sendMessage("two");
    expect(warned).toHaveBeenCalledWith(kConcurrentSendWarning, "A");
    expect(bridge.callsOf("send_message")).toHaveLength(1);
    expect(store.get().messages).toHaveLength(1);
  });

  it("another chat may send while one streams", async () => {
    bridge.answer("send_message", pending);
    store.selectChat("A");
    void store.sendMessage("one");
    store.selectChat("B");
    void store.sendMessage("two");
    expect(bridge.callsOf("send_message").map((a) => a.chatId)).toEqual(["A", "B"]);
  });

  it("a failed send ends streaming and shows the mapped error", async () => {
    bridge.answer("send_message", () => {
      throw "upstream 429 Too Many Requests";
    });
    store.selectChat("A");
    await store.sendMessage("x");
    expect(store.get().streaming).toBe(false);
    expect(store.get().messages.at(-1)).toMatchObject({
      role: "assistant",
      error: true,
      content: "当前模型拥挤，请稍后重试",
    });
  });

  it("a send failing while its chat is elsewhere shows its error when the chat opens", async () => {
    let fail!: (reason: unknown) => void;
    bridge.answer("send_message", () => new Promise((_resolve, reject) => (fail = reject)));
    store.selectChat("A");
    const sent = store.sendMessage("x");
    store.selectChat("B");
    fail("网关错误");
    await sent;
    expect(store.get().messages).toEqual([]);
    store.selectChat("A");
    await flush();
    expect(store.get().messages.at(-1)).toMatchObject({
      error: true,
      content: "模型服务暂时不可用，请稍后重试",
    });
    expect(store.get().streaming).toBe(false);
  });

  it("switching chats during a turn keeps its streaming state with its chat", async () => {
    bridge.answer("send_message", pending);
    store.selectChat("A");
    void store.sendMessage("x");
    store.selectChat("B");
    expect(store.get().streaming).toBe(false);
    store.selectChat("A");
    expect(store.get().streaming).toBe(true);
  });
});

describe("regenerate", () => {
  it("with no user message does nothing", async () => {
    await store.regenerate();
    expect(bridge.callsOf("send_message")).toEqual([]);
  });

  it("removes the error entries and sends the last question again", async () => {
    bridge.answer("send_message", () => {
      throw "boom";
    });
    store.selectChat("A");
    await store.sendMessage("q", [image("a.png")]);
    bridge.answer("send_message", () => null);
    await store.regenerate();
    expect(store.get().messages.map((m) => [m.role, m.content, !!m.error])).toEqual([
      ["user", "q", false],
      ["user", "q", false],
    ]);
    expect(bridge.callsOf("send_message")[1]).toMatchObject({ content: "q", images: [image("a.png")] });
  });
});

describe("chat list", () => {
  it("togglePin keeps pinned first, each group newest first", async () => {
    bridge.answer("list_chats", () => [
      chat("a", { updated_at: "2026-01-03" }),
      chat("b", { updated_at: "2026-01-02" }),
      chat("c", { updated_at: "2026-01-01" }),
    ]);
    bridge.answer("set_chat_pinned", () => null);
    await store.loadChats();
    await store.togglePin("c");
    expect(store.get().chats.map((c) => c.id)).toEqual(["c", "a", "b"]);
    await store.togglePin("b");
    expect(store.get().chats.map((c) => c.id)).toEqual(["b", "c", "a"]);
    expect(bridge.callsOf("set_chat_pinned")).toEqual([
      { id: "c", pinned: true },
      { id: "b", pinned: true },
    ]);
    await store.togglePin("nope");
    expect(bridge.callsOf("set_chat_pinned")).toHaveLength(2);
  });

  it("archiving the open chat closes it; deleting it empties its to-dos", async () => {
    bridge.answer("list_chats", () => [chat("A"), chat("B")]);
    bridge.answer("set_chat_archived", () => null);
    bridge.answer("delete_chat", () => null);
    await store.loadChats();
    store.selectChat("A");
    await store.archiveChat("A");
    expect(store.get().currentChatId).toBeNull();
    bridge.answer("get_todos", () => ({
      chat_id: "B",
      todos: [{ id: "1", content: "c", status: "pending", depends_on: [] }],
    }));
    store.selectChat("B");
    await flush();
    await store.deleteChat("B");
    expect(store.get()).toMatchObject({ currentChatId: null, todos: [], messages: [] });
    expect(store.get().chats.map((c) => c.id)).toEqual(["A"]);
  });

  it("optimistic changes stay when the command fails", async () => {
    bridge.answer("list_chats", () => [chat("A")]);
    await store.loadChats();
    await store.renameChat("A", "新名字");
    await store.setChatGroup("A", "work");
    expect(store.get().chats[0]).toMatchObject({ title: "新名字", group_name: "work" });
  });

  it("clearArchived removes archived chats and deletes them one after the other", async () => {
    bridge.answer("list_chats", () => [
      chat("a", { archived: true }),
      chat("b"),
      chat("c", { archived: true }),
    ]);
    bridge.answer("delete_chat", () => null);
    await store.loadChats();
    await store.clearArchived();
    expect(store.get().chats.map((c) => c.id)).toEqual(["b"]);
    expect(bridge.callsOf("delete_chat")).toEqual([{ id: "a" }, { id: "c" }]);
  });

  it.each([
    ['a/b:c*?"<>|d\\e', "a_b_c______d_e"],
    ["", "对话"],
    [null, "对话"],
  ])("exportFileName(%j) is %j", (title, name) => {
    expect(exportFileName(title)).toBe(name);
  });

  it("exportChat asks for a file and exports to it", async () => {
    bridge.answer("list_chats", () => [chat("A", { title: "a/b" })]);
    bridge.answer("plugin:dialog|save", () => "/tmp/x.md");
    bridge.answer("export_chat", () => null);
    await store.loadChats();
    expect(await store.exportChat("A")).toBe("已导出到 /tmp/x.md");
    expect(bridge.callsOf("plugin:dialog|save")).toEqual([
      {
        options: {
          title: "导出对话记录",
          defaultPath: "a_b.md",
          filters: [{ name: "Markdown", extensions: ["md"] }],
        },
      },
    ]);
    expect(bridge.callsOf("export_chat")).toEqual([{ id: "A", path: "/tmp/x.md" }]);
  });

  it("exportChat says nothing when cancelled, and the failure when it fails", async () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    bridge.answer("plugin:dialog|save", () => null);
    expect(await store.exportChat("A")).toBeNull();
    expect(bridge.callsOf("export_chat")).toEqual([]);
    bridge.answer("plugin:dialog|save", () => "/nowhere/x.md");
    bridge.answer("export_chat", () => {
      throw "No such file or directory (os error 2)";
    });
    expect(await store.exportChat("A")).toBe("导出失败：文件或文件夹不存在");
  });
});

describe("model and plan", () => {
  it("setModel stores the default and switches a running loop", async () => {
    bridge.answer("set_default_model", () => {
      throw "ignored";
    });
    bridge.answer("set_agent_model", () => null);
    bridge.answer("send_message", pending);
    store.selectChat("A");
    await store.setModel("x");
    expect(bridge.callsOf("set_agent_model")).toEqual([]);
    void store.sendMessage("q");
    await store.setModel("y");
    await flush();
    expect(bridge.callsOf("set_default_model")).toEqual([{ key: "x" }, { key: "y" }]);
    expect(bridge.callsOf("set_agent_model")).toEqual([{ chatId: "A", model: "y" }]);
  });

  it("the default is stored one model after the other, so the last chosen is the one kept", async () => {
    let first: (value: null) => void = () => {};
    bridge.answer("set_default_model", ({ key }) =>
      key === "x" ? new Promise((resolve) => (first = resolve)) : null,
    );
    void store.setModel("x");
    void store.setModel("y");
    await flush();
    expect(bridge.callsOf("set_default_model")).toEqual([{ key: "x" }]);
    first(null);
    await flush();
    expect(bridge.callsOf("set_default_model")).toEqual([{ key: "x" }, { key: "y" }]);
    expect(store.get().currentModel).toBe("y");
  });

  it("currentContextWindow is the model's chosen length, else 256000", async () => {
    modelCatalog.set({
      models: [model({ contextTiers: [1000000], defaultContextTokens: 1000000 })],
      loaded: true,
      loading: false,
      failed: false,
    });
    expect(store.currentContextWindow()).toBe(256000);
    await store.setModel("m");
    expect(store.currentContextWindow()).toBe(1000000);
  });

  it("confirmPlan streams the plan's run; a failure shows the error", async () => {
    bridge.answer("confirm_plan", () => {
      throw "没有待确认的计划";
    });
    store.selectChat("A");
    await store.confirmPlan();
    expect(bridge.callsOf("confirm_plan")).toEqual([{ chatId: "A", model: "" }]);
    expect(store.get().streaming).toBe(false);
    expect(store.get().messages.at(-1)).toMatchObject({ error: true, content: "发送失败：没有待确认的计划" });
  });

  it("rejectPlan drops the plan at once", async () => {
    bridge.answer("get_quest_state", quest({ plan_status: "draft", plan: "p" }));
    bridge.answer("reject_plan", () => null);
    store.selectChat("A");
    await flush();
    await store.rejectPlan();
    expect(store.get().questPlan).toBeNull();
    expect(bridge.callsOf("reject_plan")).toEqual([{ chatId: "A" }]);
  });
});
