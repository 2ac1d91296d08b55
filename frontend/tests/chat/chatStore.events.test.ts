// The chat store folding the agent loop's events, replayed through the fake bridge.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { ChatStore } from "../../src/chat/chatStore";
import { kCompactNotices } from "../../src/chat/chatEvents";
import { installBridge, type FakeBridge } from "../fakes/fakeBridge";
import {
  done,
  interrupted,
  kStoppedTurn,
  kTextReasoningText,
  permission,
  reasoning,
  text,
  toolCall,
  toolResult,
  type Recorded,
} from "./fixtures/events";

let bridge: FakeBridge;
let store: ChatStore;
let unlisten: () => void;

const usage = (chat: string) => ({
  chat_id: chat,
  total_tokens: 100,
  window_tokens: 256000,
  percent: 0.04,
  message_count: 1,
  image_count: 0,
  summary_exists: false,
  categories: [],
});

function replay(events: Recorded[]) {
  for (const [event, payload] of events) bridge.emit(event, payload);
}

const flush = () => new Promise((resolve) => setTimeout(resolve, 0));

beforeEach(async () => {
  bridge = installBridge();
  for (const cmd of ["get_chat_messages"]) bridge.answer(cmd, () => []);
  bridge.answer("get_quest_state", ({ chatId }) => ({
    chat_id: chatId,
    workspace_mode: "chat",
    team_mode: "agent",
    spec_enabled: false,
    goal_enabled: false,
    goal_objective: null,
    plan_status: "none",
    plan: null,
  }));
  bridge.answer("get_artifacts", ({ chatId }) => ({ chat_id: chatId, artifacts: [] }));
  bridge.answer("get_agent_refs", ({ chatId }) => ({ chat_id: chatId, refs: [] }));
  bridge.answer("get_todos", ({ chatId }) => ({ chat_id: chatId, todos: [] }));
  bridge.answer("get_context_usage", ({ chatId }) => usage(chatId as string));
  store = new ChatStore();
  unlisten = await store.listen();
  store.selectChat("A");
  await flush();
});

afterEach(() => {
  unlisten();
  vi.useRealTimers();
});

describe("streamed text", () => {
  it("text, reasoning, text give three segments and the text joined", () => {
    replay(kTextReasoningText("A"));
    const s = store.get();
    expect(s.streamSegments).toEqual([
      { kind: "text", text: "Hello" },
      { kind: "reasoning", text: "thinking about it" },
      { kind: "text", text: " world" },
    ]);
    expect(s.streamingText).toBe("Hello world");
    expect(s.streamingReasoning).toBe("thinking about it");
    expect(s.textPhaseStartedAt).not.toBeNull();
  });

  it("a tool call between two texts gives text, tool, text", () => {
    replay([text("A", "a"), toolCall("A", "t1"), text("A", "b")]);
    expect(store.get().streamSegments.map((s) => s.kind)).toEqual(["text", "tool", "text"]);
    expect(store.get().toolStartedAt).toBe(1_700_000_000_000);
  });

  it("the final chunk appends one message and ends the turn", () => {
    replay([...kTextReasoningText("A"), toolCall("A", "t1"), toolResult("A", "t1", "out"), done("A")]);
    const s = store.get();
    expect(s.messages).toHaveLength(1);
    expect(s.messages[0]).toMatchObject({
      role: "assistant",
      content: "Hello world",
      reasoning: "thinking about it",
      toolCalls: [{ id: "t1", result: "out", status: "done" }],
    });
    expect(s.messages[0]!.segments).toHaveLength(4);
    expect(s).toMatchObject({
      streaming: false,
      streamingText: "",
      streamSegments: [],
      toolCalls: [],
      toolStartedAt: null,
    });
    // A finished turn refreshes the context usage.
    expect(bridge.callsOf("get_context_usage").length).toBeGreaterThanOrEqual(2);
  });

  it("a turn of tool calls only ends with an empty message holding them", () => {
    replay([toolCall("A", "t1"), toolResult("A", "t1"), done("A")]);
    expect(store.get().messages[0]).toMatchObject({
      content: "",
      toolCalls: [{ id: "t1" }],
      segments: [{ kind: "tool" }],
    });
  });

  it("a tool result matching no call changes no call and clears the start time", () => {
    replay([toolCall("A", "t1"), toolResult("A", "nope", "x")]);
    expect(store.get().toolCalls[0]).toMatchObject({ id: "t1", status: "running" });
    expect(store.get().toolStartedAt).toBeNull();
  });

  it("a failed tool's result is its error text, in the call and its segment", () => {
    replay([toolCall("A", "t1"), toolResult("A", "t1", "boom", true)]);
    const segment = store.get().streamSegments[0]!;
    expect(store.get().toolCalls[0]).toMatchObject({ errorText: "boom", result: "boom", status: "done" });
    expect(segment.kind === "tool" && segment.toolCall.errorText).toBe("boom");
  });
});

describe("stopping", () => {
  it("two stops give one [Interrupted] message", async () => {
    bridge.answer("interrupt_agent", () => null);
    replay(kStoppedTurn("A"));
    await store.interrupt();
    replay([interrupted("A")]);
    const s = store.get();
    expect(s.messages).toHaveLength(1);
    expect(s.messages[0]).toMatchObject({ content: "Partial answer\n\n[Interrupted]", reasoning: "why" });
    expect(s.messages[0]!.toolCalls).toHaveLength(2);
    // The segments, which the message shows, end with the same mark as its content.
    expect(s.messages[0]!.segments!.map((x) => x.kind)).toEqual([
      "text",
      "reasoning",
      "tool",
      "tool",
      "text",
    ]);
    expect(s.messages[0]!.segments![4]).toEqual({ kind: "text", text: "\n\n[Interrupted]" });
    expect(s).toMatchObject({ streaming: false, interrupted: true, streamingText: "" });
    expect(bridge.callsOf("interrupt_agent")).toEqual([{ chatId: "A" }]);
  });

  it("a stop with reasoning only keeps an empty message; one before anything keeps none", () => {
    replay([reasoning("A", "r"), interrupted("A")]);
    expect(store.get().messages).toEqual([expect.objectContaining({ content: "", reasoning: "r" })]);
    replay([interrupted("A")]);
    expect(store.get().messages).toHaveLength(1);
  });

  it("a stop during text adds the mark to the last text segment", () => {
    replay([text("A", "one "), text("A", "two"), interrupted("A")]);
    expect(store.get().messages[0]).toMatchObject({
      content: "one two\n\n[Interrupted]",
      segments: [{ kind: "text", text: "one two\n\n[Interrupted]" }],
    });
  });

  it("chunks after a stop are ignored, the final one too", () => {
    replay([text("A", "a"), interrupted("A"), text("A", "late"), done("A")]);
    expect(store.get().messages).toHaveLength(1);
    expect(store.get().streamingText).toBe("");
  });
});

describe("a stopped turn until its run has ended", () => {
  // A stored row as get_chat_messages answers it.
  const row = (id: string, role: string, text: string) => ({
    message_id: id,
    role,
    parts: JSON.stringify([{ type: "text", text }]),
    created_at: "2026-01-01 00:00:00",
  });
  // The send's call, answered when the test says.
  function heldSend() {
    const answers: Array<() => void> = [];
    bridge.answer("send_message", () => new Promise<null>((resolve) => answers.push(() => resolve(null))));
    return (index = 0) => answers[index]!();
  }

  it("drops its run's late events, then shows the row the run stored", async () => {
    const answerSend = heldSend();
    bridge.answer("interrupt_agent", () => null);
    const sent = store.sendMessage("tell a story");
    replay([text("A", "Once ")]);
    await store.interrupt();
    const shown = store.get().messages.map((m) => m.content);
    expect(shown).toEqual(["tell a story", "Once \n\n[Interrupted]"]);
    // The run streamed on until the stop reached it, and told of its end late.
    replay([text("A", "upon "), toolCall("A", "t1"), permission("A"), interrupted("A"), done("A")]);
    expect(store.get().messages.map((m) => m.content)).toEqual(shown);
    expect(store.get()).toMatchObject({
      streaming: false,
      interrupted: true,
      toolCalls: [],
      permissionRequest: null,
    });
    bridge.answer("get_chat_messages", () => [
      row("1", "user", "tell a story"),
      row("2", "assistant", "Once upon \n\n[Interrupted]"),
    ]);
    answerSend();
    await sent;
    expect(store.get().messages.map((m) => m.content)).toEqual([
      "tell a story",
      "Once upon \n\n[Interrupted]",
    ]);
    expect(store.get()).toMatchObject({ streaming: false, interrupted: true });
    expect(store.get().turns.A?.closing).toBe(false);
  });

  it("a send right after it waits for the stopped call; the old run's events never reach the new turn", async () => {
    const answerSend = heldSend();
    bridge.answer("interrupt_agent", () => null);
    const first = store.sendMessage("one");
    replay([text("A", "first ")]);
    await store.interrupt();
    const second = store.sendMessage("two");
    await flush();
    expect(bridge.callsOf("send_message").map((a) => a.content)).toEqual(["one"]);
    replay([text("A", "late"), interrupted("A"), done("A")]);
    bridge.answer("get_chat_messages", () => [
      row("1", "user", "one"),
      row("2", "assistant", "first \n\n[Interrupted]"),
    ]);
    answerSend(0);
    await first;
    await flush();
    expect(bridge.callsOf("send_message").map((a) => a.content)).toEqual(["one", "two"]);
    expect(store.get()).toMatchObject({ streaming: true, interrupted: false, streamingText: "" });
    replay([text("A", "answer two"), done("A")]);
    expect(store.get().messages.map((m) => m.content)).toEqual([
      "one",
      "first \n\n[Interrupted]",
      "two",
      "answer two",
    ]);
    answerSend(1);
    await second;
  });

  it("a stop that came after the run stored its answer whole no longer reads as stopped", async () => {
    const answerSend = heldSend();
    bridge.answer("interrupt_agent", () => "No running agent for chat: A");
    const sent = store.sendMessage("quick");
    replay([text("A", "Done")]);
    await store.interrupt();
    bridge.answer("get_chat_messages", () => [
      row("1", "user", "quick"),
      row("2", "assistant", "Done and dusted."),
    ]);
    answerSend();
    await sent;
    expect(store.get().messages.at(-1)?.content).toBe("Done and dusted.");
    expect(store.get().interrupted).toBe(false);
  });

  it("a stopped call that fails shows the stored rows and no error", async () => {
    let fail!: (reason: unknown) => void;
    bridge.answer("send_message", () => new Promise((_resolve, reject) => (fail = reject)));
    bridge.answer("interrupt_agent", () => null);
    const sent = store.sendMessage("q");
    await store.interrupt();
    bridge.answer("get_chat_messages", () => [row("1", "user", "q")]);
    fail("网关错误");
    await sent;
    expect(store.get().messages.map((m) => m.content)).toEqual(["q"]);
    expect(store.get().messages.some((m) => m.error)).toBe(false);
    expect(store.get().interrupted).toBe(true);
  });
});

describe("the live reply's id", () => {
  const hold = () => bridge.answer("send_message", () => new Promise(() => {}));

  it("the finished message takes the id its live reply had; the next turn has another", () => {
    hold();
    void store.sendMessage("one");
    const first = store.get().replyId;
    expect(first).not.toBe("");
    replay([text("A", "answer"), done("A")]);
    expect(store.get().messages.at(-1)).toMatchObject({ id: first, role: "assistant", content: "answer" });
    expect(store.get().replyId).toBe("");
    void store.sendMessage("two");
    expect(store.get().replyId).not.toBe(first);
  });

  it("a stopped reply's kept message takes it too", async () => {
    hold();
    bridge.answer("interrupt_agent", () => null);
    void store.sendMessage("one");
    const id = store.get().replyId;
    replay([text("A", "part")]);
    await store.interrupt();
    expect(store.get().messages.at(-1)).toMatchObject({ id, content: "part\n\n[Interrupted]" });
  });

  it("a failed send's error takes it", async () => {
    let fail!: (reason: unknown) => void;
    bridge.answer("send_message", () => new Promise((_resolve, reject) => (fail = reject)));
    const sent = store.sendMessage("one");
    const id = store.get().replyId;
    fail("网关错误");
    await sent;
    expect(store.get().messages.at(-1)).toMatchObject({ id, error: true });
    expect(store.get().replyId).toBe("");
  });

  it("a chat's turn keeps its id while another chat is open", () => {
    hold();
    void store.sendMessage("one");
    const id = store.get().replyId;
    store.selectChat("B");
    expect(store.get().replyId).toBe("");
    store.selectChat("A");
    expect(store.get().replyId).toBe(id);
  });

  it("a turn the page did not start ends with an id of its own", () => {
    replay([text("A", "scheduled"), done("A")]);
    expect(store.get().messages.at(-1)!.id).toMatch(/^[0-9a-f-]{36}$/);
  });
});

describe("chats that are not open", () => {
  it("a permission request of a chat that is not open is shown when that chat opens", async () => {
    replay([permission("B", "tu-b")]);
    expect(store.get().permissionRequest).toBeNull();
    store.selectChat("B");
    expect(store.get().permissionRequest).toMatchObject({ chat_id: "B", tool_use_id: "tu-b" });
    store.selectChat("A");
    expect(store.get().permissionRequest).toBeNull();
  });

  it("a done event of another chat clears its streaming state", async () => {
    bridge.answer("send_message", () => new Promise(() => {}));
    void store.sendMessage("hi");
    expect(store.get().streaming).toBe(true);
    store.selectChat("B");
    expect(store.get().streaming).toBe(false);
    replay([text("A", "answer"), done("A")]);
    expect(store.get().turns.A).toBeUndefined();
    // Chat B's conversation got nothing of A's.
    expect(store.get().messages).toEqual([]);
    store.selectChat("A");
    expect(store.get().streaming).toBe(false);
  });

  it("a turn streamed while its chat was elsewhere is still live on return", () => {
    store.selectChat("B");
    replay([text("A", "one "), toolCall("A", "t1"), text("A", "two")]);
    store.selectChat("A");
    expect(store.get().streamingText).toBe("one two");
    expect(store.get().streamSegments.map((s) => s.kind)).toEqual(["text", "tool", "text"]);
  });

  it("a stop of a chat that is not open ends its turn without touching the open chat", () => {
    replay([text("B", "x"), interrupted("B")]);
    expect(store.get().messages).toEqual([]);
    expect(store.get().turns.B).toMatchObject({ streaming: false, interrupted: true, streamingText: "" });
  });

  it("side events of a chat that is not open are dropped", () => {
    replay([
      [
        "agent:todos_updated",
        { chat_id: "B", todos: [{ id: "1", content: "c", status: "pending", depends_on: [] }] },
      ],
      ["agent:quest_plan", { chat_id: "B", status: "draft", plan: "p" }],
      ["agent:context_truncated", { chat_id: "B" }],
    ]);
    expect(store.get()).toMatchObject({ todos: [], questPlan: null, compactNotice: null });
  });

  it("index progress is kept whatever chat is open", () => {
    replay([["index:progress", { indexed: 1, total: 2, done: false, error: null }]]);
    expect(store.get().indexProgress).toEqual({ indexed: 1, total: 2, done: false, error: null });
  });
});

describe("permission questions", () => {
  it("a newer request replaces an older one; an answer clears it", async () => {
    bridge.answer("approve_tool", () => null);
    replay([permission("A", "tu1"), permission("A", "tu2")]);
    expect(store.get().permissionRequest?.tool_use_id).toBe("tu2");
    await store.approveTool("Bash");
    expect(bridge.callsOf("approve_tool")).toEqual([
      { chatId: "A", toolName: "Bash", toolUseId: "tu2", alwaysAllow: false },
    ]);
    expect(store.get().permissionRequest).toBeNull();
  });

  it("an allowed command's time counts from the answer, not from the question", async () => {
    bridge.answer("approve_tool", () => null);
    replay([toolCall("A", "t1"), permission("A", "tu1")]);
    expect(store.get().toolStartedAt).toBe(1_700_000_000_000);
    const asked = Date.now();
    await store.approveTool("Bash");
    expect(store.get().toolStartedAt).toBeGreaterThanOrEqual(asked);
  });

  it("a failed denial keeps the question and reaches the caller", async () => {
    bridge.answer("deny_tool", () => {
      throw "no pending question";
    });
    replay([permission("A", "tu1")]);
    await expect(store.denyTool("Bash")).rejects.toBe("no pending question");
    expect(store.get().permissionRequest?.tool_use_id).toBe("tu1");
    expect(bridge.callsOf("deny_tool")).toEqual([{ chatId: "A", toolName: "Bash", toolUseId: "tu1" }]);
  });

  it("the end of its turn clears a question nobody can answer any more", () => {
    replay([permission("A", "tu1"), interrupted("A")]);
    expect(store.get().permissionRequest).toBeNull();
  });
});

describe("side state", () => {
  it("the last canvas file of the artifacts is picked", () => {
    const artifact = (id: string, path: string) => ({
      id,
      path,
      abs_path: `/w/${path}`,
      kind: "file",
      tool_name: "Write",
      created_at: "",
    });
    replay([
      [
        "agent:artifacts_updated",
        {
          chat_id: "A",
          artifacts: [artifact("1", "a.CANVAS.json"), artifact("2", "b.md"), artifact("3", "c.canvas.JSON")],
        },
      ],
    ]);
    expect(store.get().canvasFile).toBe("/w/c.canvas.JSON");
  });

  it("plans, goals and sub-agents", () => {
    replay([
      ["agent:quest_plan", { chat_id: "A", status: "draft", plan: null }],
      ["agent:quest_goal", { chat_id: "A", round: 2, status: "running" }],
      [
        "agent:subagent_update",
        { chat_id: "A", id: "e1", name: "n", role: "r", status: "pending", task: "t" },
      ],
      ["agent:subagent_update", { chat_id: "A", id: "e2", status: "pending" }],
      ["agent:subagent_update", { chat_id: "A", id: "e1", status: "done", task: "t2" }],
    ]);
    const s = store.get();
    expect(s.questPlan).toEqual({ status: "draft", plan: "" });
    expect(s.questGoal).toEqual({ status: "running", round: 2 });
    expect(s.subagents).toEqual([
      { id: "e1", name: "n", role: "r", status: "done", task: "t2" },
      { id: "e2", status: "pending" },
    ]);
    replay([["agent:quest_plan", { chat_id: "A", status: "confirmed", plan: null }]]);
    expect(store.get().questPlan).toBeNull();
  });

  it("a context-usage event before any usage creates a record with zero counts", () => {
    store.selectChat("C");
    bridge.answer("get_context_usage", () => new Promise(() => {}));
    store.selectChat("D");
    replay([["agent:context_usage", { chat_id: "D", total_tokens: 5, window_tokens: 10, percent: 50 }]]);
    expect(store.get().contextUsage).toEqual({
      chat_id: "D",
      total_tokens: 5,
      window_tokens: 10,
      percent: 50,
      message_count: 0,
      image_count: 0,
      summary_exists: false,
    });
  });
});

describe("compaction", () => {
  const compacted = (fields: Record<string, unknown>): Recorded => [
    "agent:context_compacted",
    {
      chat_id: "A",
      kind: "success",
      original_tokens: 10,
      new_tokens: 5,
      freed_percent: 37.6,
      auto: false,
      error: null,
      ...fields,
    },
  ];

  it("success shows the notice and a divider with the rounded percent", () => {
    replay([compacted({})]);
    expect(store.get().compactNotice).toBe("上下文已压缩，释放了 38% 窗口空间");
    expect(store.get().messages.at(-1)).toMatchObject({
      role: "divider",
      content: "已压缩上下文，释放了 38% 窗口空间",
      auto: false,
    });
    replay([compacted({ auto: true })]);
    expect(store.get().messages.at(-1)).toMatchObject({
      content: "上下文已自动压缩，释放了 38% 窗口空间",
      auto: true,
    });
  });

  it("a failure without error clears after 3600 ms, restarted by a second notice", () => {
    vi.useFakeTimers();
    replay([compacted({ kind: "failure" })]);
    expect(store.get().compactNotice).toBe("压缩失败，请稍后重试");
    vi.advanceTimersByTime(3000);
    replay([compacted({ kind: "noop" })]);
    expect(store.get().compactNotice).toBe("当前上下文较短，无需压缩");
    vi.advanceTimersByTime(3000);
    expect(store.get().compactNotice).toBe("当前上下文较短，无需压缩");
    vi.advanceTimersByTime(600);
    expect(store.get().compactNotice).toBeNull();
  });

  it("a failure with an error shows it", () => {
    replay([compacted({ kind: "failure", error: "请求服务端失败: x" })]);
    expect(store.get().compactNotice).toBe("压缩失败：请求服务端失败: x");
  });

  it("compactContext does nothing while a turn streams or a compaction runs", async () => {
    bridge.answer("compact_context", () => new Promise(() => {}));
    void store.compactContext();
    expect(store.get()).toMatchObject({ compacting: true, compactNotice: kCompactNotices.running });
    void store.compactContext();
    expect(bridge.callsOf("compact_context")).toHaveLength(1);
    replay([compacted({ kind: "noop" })]);
    bridge.answer("send_message", () => new Promise(() => {}));
    void store.sendMessage("hi");
    void store.compactContext();
    expect(bridge.callsOf("compact_context")).toHaveLength(1);
  });

  it("a failed compaction command shows its error at once", async () => {
    bridge.answer("compact_context", () => {
      throw "未登录，请先登录账号";
    });
    await store.compactContext();
    expect(store.get()).toMatchObject({ compacting: false, compactNotice: "压缩失败：未登录，请先登录账号" });
  });

  it("truncation shows its notice", () => {
    replay([["agent:context_truncated", { chat_id: "A" }]]);
    expect(store.get().compactNotice).toBe("上下文已达窗口上限，较早内容已被截断；建议新建对话或手动压缩");
  });
});
