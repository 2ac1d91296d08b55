import { describe, expect, it } from "vitest";
import * as events from "../../src/api/events";
import { installBridge } from "../fakes/fakeBridge";

type Subscribe = (handler: (payload: unknown) => void) => Promise<() => void>;

// Every subscription function, its event, and whether the handler gets only the chat id.
const kRows: [name: keyof typeof events, event: string, chatIdOnly: boolean][] = [
  ["onStreamChunk", "agent:stream_chunk", false],
  ["onToolCall", "agent:tool_call", false],
  ["onToolResult", "agent:tool_result", false],
  ["onTodosUpdated", "agent:todos_updated", false],
  ["onArtifactsUpdated", "agent:artifacts_updated", false],
  ["onArtifactOpen", "artifact:open", false],
  ["onRefsUpdated", "agent:refs_updated", false],
  ["onPermissionRequest", "agent:permission_request", false],
  ["onInterrupted", "agent:interrupted", true],
  ["onChatTitleUpdated", "chat:title_updated", false],
  ["onQuestPlan", "agent:quest_plan", false],
  ["onQuestGoal", "agent:quest_goal", false],
  ["onSubagentUpdate", "agent:subagent_update", false],
  ["onContextCompacted", "agent:context_compacted", false],
  ["onContextUsage", "agent:context_usage", false],
  ["onContextTruncated", "agent:context_truncated", true],
  ["onIndexProgress", "index:progress", false],
  ["onBashOutput", "bash:output", false],
  ["onPtyOutput", "pty:output", false],
  ["onPtyExit", "pty:exit", false],
];

describe("event subscriptions", () => {
  it.each(kRows)("%s delivers %s", async (name, event, chatIdOnly) => {
    const bridge = installBridge();
    const received: unknown[] = [];
    const unsubscribe = await (events[name] as Subscribe)((p) => received.push(p));
    const payload = { chat_id: "c1", x: 1 };
    bridge.emit(event, payload);
    bridge.emit("agent:other", payload);
    expect(received).toStrictEqual([chatIdOnly ? "c1" : payload]);
    unsubscribe();
    bridge.emit(event, payload);
    expect(received).toHaveLength(1);
  });

  it("exports exactly the twenty subscription functions", () => {
    const exported = Object.keys(events).filter((k) => /^on[A-Z]/.test(k));
    expect(exported.sort()).toEqual(kRows.map((r) => r[0]).sort());
  });

  it("ending one artifact:open subscription leaves the others", async () => {
    const bridge = installBridge("artifact-viewer");
    const first: unknown[] = [];
    const second: unknown[] = [];
    const stopFirst = await events.onArtifactOpen((p) => first.push(p));
    await events.onArtifactOpen((p) => second.push(p));
    bridge.emit("artifact:open", { filePath: "/a" });
    stopFirst();
    bridge.emit("artifact:open", { filePath: "/b" });
    expect(first).toStrictEqual([{ filePath: "/a" }]);
    expect(second).toStrictEqual([{ filePath: "/a" }, { filePath: "/b" }]);
    expect(bridge.listenerCount("artifact:open")).toBe(1);
  });

  it("rejects without a host bridge", async () => {
    await expect(events.onStreamChunk(() => {})).rejects.toThrow("Quenlow bridge unavailable");
  });
});
