import { describe, expect, it } from "vitest";
import { api } from "../../src/api/commands";
import { kNoBridge } from "../../src/api/bridge";
import * as direct from "../../src/api/directCommands";
import { installBridge } from "../fakes/fakeBridge";

type Row = [method: string, params: unknown[], cmd: string, args: Record<string, unknown>];

const schedule = { kind: "cron", expr: "0 9 * * 1-5" } as const;
const payload = { kind: "agentTurn", message: "hi" } as const;
const prefs = {
  streaming: true,
  contextTokens: 128000,
  multimodal: false,
  thinkingEnabled: true,
  thinkingLevel: "medium",
  temperature: 0.7,
};
const quest = { specEnabled: true, goalEnabled: false, teamMode: "agent" };
const images = [{ data: "data:image/png;base64,AA==", mediaType: "image/png", name: "a.png" }];

// Every method of the client with every parameter given: the command and the
// keys it fills, in order.
const kRows: Row[] = [
  ["chat.list", [], "list_chats", {}],
  ["chat.create", ["m", "/w", "a1"], "create_chat", { model: "m", workDir: "/w", agentId: "a1" }],
  ["chat.setWorkDir", ["c1", "/w"], "set_chat_work_dir", { id: "c1", dir: "/w" }],
  ["chat.setAgent", ["c1", "a1"], "set_chat_agent", { id: "c1", agentId: "a1" }],
  ["chat.getMessages", ["c1"], "get_chat_messages", { id: "c1" }],
  ["chat.delete", ["c1"], "delete_chat", { id: "c1" }],
  ["chat.rename", ["c1", "t"], "rename_chat", { id: "c1", title: "t" }],
  ["chat.setPinned", ["c1", true], "set_chat_pinned", { id: "c1", pinned: true }],
  ["chat.setArchived", ["c1", false], "set_chat_archived", { id: "c1", archived: false }],
  ["chat.setGroup", ["c1", "g"], "set_chat_group", { id: "c1", groupName: "g" }],
  ["chat.export", ["c1", "/x.md"], "export_chat", { id: "c1", path: "/x.md" }],
  [
    "chat.sendMessage",
    ["c1", "hello", images, prefs, "m", "quest", quest, "p", "i", "im", "ms", "mm"],
    "send_message",
    {
      chatId: "c1",
      content: "hello",
      images,
      modelPrefs: prefs,
      model: "m",
      mode: "quest",
      quest,
      posterType: "p",
      imageType: "i",
      imageModel: "im",
      musicSubMode: "ms",
      musicModel: "mm",
    },
  ],
  ["chat.confirmPlan", ["c1", "m"], "confirm_plan", { chatId: "c1", model: "m" }],
  ["chat.rejectPlan", ["c1"], "reject_plan", { chatId: "c1" }],
  ["chat.getQuestState", ["c1"], "get_quest_state", { chatId: "c1" }],
  ["chat.getArtifacts", ["c1"], "get_artifacts", { chatId: "c1" }],
  ["chat.getAgentRefs", ["c1"], "get_agent_refs", { chatId: "c1" }],
  ["chat.compact", ["c1", "m", 64000], "compact_context", { chatId: "c1", model: "m", contextTokens: 64000 }],
  ["chat.contextUsage", ["c1", 64000], "get_context_usage", { chatId: "c1", contextTokens: 64000 }],
  ["chat.getTodos", ["c1"], "get_todos", { chatId: "c1" }],
  [
    "agent.run",
    ["c1", "go", "m", "ask", "/w"],
    "run_agent_stream",
    { chatId: "c1", message: "go", model: "m", permissionMode: "ask", workspaceDir: "/w" },
  ],
  ["agent.interrupt", ["c1"], "interrupt_agent", { chatId: "c1" }],
  ["agent.setModel", ["c1", "m"], "set_agent_model", { chatId: "c1", model: "m" }],
  ["agent.setPermissionMode", ["c1", "auto"], "set_permission_mode", { chatId: "c1", mode: "auto" }],
  [
    "agent.approveTool",
    ["c1", "Bash", "t1", true],
    "approve_tool",
    { chatId: "c1", toolName: "Bash", toolUseId: "t1", alwaysAllow: true },
  ],
  [
    "agent.denyTool",
    ["c1", "Bash", "t1", "no"],
    "deny_tool",
    { chatId: "c1", toolName: "Bash", toolUseId: "t1", reason: "no" },
  ],
  ["model.list", [], "list_models", {}],
  ["model.setDefault", ["m"], "set_default_model", { key: "m" }],
  ["settings.get", ["theme"], "get_setting", { key: "theme" }],
  ["settings.set", ["theme", "dark"], "set_setting", { key: "theme", value: "dark" }],
  ["session.list", ["/w"], "list_sessions", { workspaceDir: "/w" }],
  ["session.resume", ["s1"], "resume_session", { sessionId: "s1" }],
  ["session.fork", ["s1"], "fork_session", { sessionId: "s1" }],
  ["memory.search", ["q", "/w", 5], "memory_search_cmd", { query: "q", workspaceDir: "/w", limit: 5 }],
  ["memory.get", ["f.md", 1, 9], "memory_get_cmd", { file: "f.md", startLine: 1, endLine: 9 }],
  ["agents.list", [], "list_agents", {}],
  ["agents.create", ["n", "d", "av"], "create_agent", { name: "n", description: "d", avatar: "av" }],
  ["agents.delete", ["a1"], "delete_agent", { id: "a1" }],
  ["agents.listAwareness", ["a1"], "list_awareness_files", { agentId: "a1" }],
  ["agents.readAwareness", ["a1", "soul.md"], "read_awareness_file", { agentId: "a1", file: "soul.md" }],
  [
    "agents.saveAwareness",
    ["a1", "soul.md", "x"],
    "save_awareness_file",
    { agentId: "a1", file: "soul.md", content: "x" },
  ],
  ["agents.readMidMemory", ["a1", "/w"], "read_mid_memory", { agentId: "a1", workspace: "/w" }],
  [
    "agents.writeMidMemory",
    ["a1", "/w", "x"],
    "write_mid_memory",
    { agentId: "a1", workspace: "/w", content: "x" },
  ],
  ["agents.readUserProfile", [], "read_user_profile", {}],
  ["agents.writeUserProfile", ["x"], "write_user_profile", { content: "x" }],
  ["agents.bindWorkspace", ["/w"], "bind_workspace", { workspace: "/w" }],
  ["agents.openAwarenessDir", ["a1"], "open_awareness_dir", { agentId: "a1" }],
  ["agents.awarenessStats", ["a1"], "get_awareness_stats", { agentId: "a1" }],
  ["agents.awarenessActivity", ["a1", "/w"], "get_awareness_activity", { agentId: "a1", workspace: "/w" }],
  ["agents.readVoiceMemory", ["a1"], "read_voice_memory", { agentId: "a1" }],
  ["agents.writeVoiceMemory", ["a1", "x"], "write_voice_memory", { agentId: "a1", content: "x" }],
  ["agents.listDailyLogs", ["/w"], "list_daily_logs", { workspace: "/w" }],
  ["agents.awarenessIndex", ["a1"], "get_awareness_index", { agentId: "a1" }],
  ["agents.rebuildAwarenessIndex", ["a1"], "rebuild_awareness_index", { agentId: "a1" }],
  ["agents.exportAwareness", ["a1", "/out"], "export_awareness", { agentId: "a1", targetDir: "/out" }],
  ["agents.importAwareness", ["a1", "/b.zip"], "import_awareness", { agentId: "a1", zipPath: "/b.zip" }],
  [
    "agents.resetAwarenessFile",
    ["a1", "soul.md"],
    "reset_awareness_file",
    { agentId: "a1", file: "soul.md" },
  ],
  ["agents.clearMemory", ["a1"], "clear_awareness_memory", { agentId: "a1" }],
  ["reflection.force", ["a1", "/w"], "force_reflect", { agentId: "a1", workspace: "/w" }],
  ["reflection.list", ["a1", "/w"], "list_reflections", { agentId: "a1", workspace: "/w" }],
  ["knowledge.generate", ["/w"], "generate_knowledge", { workspace: "/w" }],
  ["knowledge.listCards", ["/w"], "list_knowledge_cards", { workspace: "/w" }],
  ["knowledge.readWiki", ["/w"], "read_knowledge_wiki", { workspace: "/w" }],
  ["knowledge.status", ["/w"], "get_knowledge_status", { workspace: "/w" }],
  [
    "mdEditor.open",
    ["soul.md", "协作风格", "awareness", "a1", "/w"],
    "open_md_editor",
    { path: "soul.md", title: "协作风格", saveKind: "awareness", agentId: "a1", workspace: "/w" },
  ],
  ["mdEditor.getTarget", [], "get_md_editor_target", {}],
  ["mdEditor.readContent", [], "read_md_editor_content", {}],
  ["mdEditor.save", ["x"], "save_md_document", { content: "x" }],
  ["schedule.list", [], "list_scheduled_tasks", {}],
  ["schedule.create", ["n", schedule, payload], "create_scheduled_task", { name: "n", schedule, payload }],
  [
    "schedule.update",
    ["t1", "n", schedule, payload],
    "update_scheduled_task",
    { id: "t1", name: "n", schedule, payload },
  ],
  ["schedule.toggle", ["t1", false], "toggle_scheduled_task", { id: "t1", enabled: false }],
  ["schedule.delete", ["t1"], "delete_scheduled_task", { id: "t1" }],
  ["schedule.runNow", ["t1"], "run_scheduled_task_now", { id: "t1" }],
  ["fileOps.workspaceStatus", ["/w"], "workspace_status", { path: "/w" }],
  ["fileOps.listDirectory", ["/w"], "list_directory", { path: "/w" }],
  ["fileOps.readFileContent", ["/w/a"], "read_file_content", { path: "/w/a" }],
  ["fileOps.openWithSystem", ["/w/a"], "open_with_system", { path: "/w/a" }],
  ["fileOps.revealInFolder", ["/w/a"], "reveal_in_folder", { path: "/w/a" }],
  ["artifactViewer.open", ["/w/a"], "open_artifact_window", { filePath: "/w/a" }],
  ["artifactViewer.getPath", [], "get_artifact_viewer_path", {}],
  ["artifactViewer.readBase64", ["/w/a.png"], "read_file_base64", { path: "/w/a.png" }],
  ["pty.create", ["p1", "/w", 80, 24], "pty_create", { id: "p1", cwd: "/w", cols: 80, rows: 24 }],
  ["pty.write", ["p1", "bHM="], "pty_write", { id: "p1", data: "bHM=" }],
  ["pty.resize", ["p1", 100, 30], "pty_resize", { id: "p1", cols: 100, rows: 30 }],
  ["pty.kill", ["p1"], "pty_kill", { id: "p1" }],
];

function method(path: string): (...params: unknown[]) => Promise<unknown> {
  const [group, name] = path.split(".") as [string, string];
  const groups = api as unknown as Record<string, Record<string, (...p: unknown[]) => Promise<unknown>>>;
  return groups[group]![name]!;
}

describe("command client", () => {
  it.each(kRows)("%s invokes its command with its keys in order", async (path, params, cmd, args) => {
    const bridge = installBridge().answer(cmd, () => "answer");
    await expect(method(path)(...params)).resolves.toBe("answer");
    expect(bridge.calls).toHaveLength(1);
    expect(bridge.calls[0]!.cmd).toBe(cmd);
    expect(bridge.calls[0]!.args).toStrictEqual(args);
    expect(Object.keys(bridge.calls[0]!.args)).toEqual(Object.keys(args));
  });

  it("covers every method of the client", () => {
    const defined = Object.entries(api).flatMap(([group, methods]) =>
      Object.keys(methods).map((name) => `${group}.${name}`),
    );
    const tested = new Set([...kRows.map((r) => r[0]), "agents.update"]);
    expect(defined.filter((m) => !tested.has(m))).toEqual([]);
  });

  it("agents.update sends the id and only the fields given", async () => {
    const bridge = installBridge().answer("update_agent", () => null);
    await api.agents.update("a1", { defaultModel: "deepseek-v4-flash" });
    await api.agents.update("a2", { name: "n", memoryEnabled: false, autoReflect: true });
    expect(bridge.calls.map((c) => c.args)).toStrictEqual([
      { id: "a1", defaultModel: "deepseek-v4-flash" },
      { id: "a2", name: "n", memoryEnabled: false, autoReflect: true },
    ]);
  });

  it("agents.update keeps the id when the fields object carries unknown keys", async () => {
    const bridge = installBridge().answer("update_agent", () => null);
    const fields = { defaultModel: "m", id: "other", extra: 1 } as unknown as { defaultModel: string };
    await api.agents.update("a1", fields);
    expect(bridge.calls[0]!.args).toStrictEqual({ id: "a1", defaultModel: "m" });
  });

  it("leaves out parameters the caller did not give instead of sending empty texts", async () => {
    const bridge = installBridge()
      .answer("send_message", () => null)
      .answer("create_chat", () => ({}));
    await api.chat.sendMessage("c1", "hi");
    await api.chat.create();
    expect(bridge.calls.map((c) => c.args)).toStrictEqual([{ chatId: "c1", content: "hi" }, {}]);
  });

  it("sends null where the caller gives null", async () => {
    const bridge = installBridge().answer("set_chat_group", () => null);
    await api.chat.setGroup("c1", null);
    expect(bridge.calls[0]!.args).toStrictEqual({ id: "c1", groupName: null });
  });

  it("passes a rejection on unchanged", async () => {
    const bridge = installBridge();
    const failure = "智能体不存在";
    bridge.answer("delete_agent", () => {
      throw failure;
    });
    await expect(api.agents.delete("nope")).rejects.toBe(failure);
    await expect(api.chat.list()).rejects.toBe("Command list_chats not found");
  });

  it("rejects without a host bridge", async () => {
    await expect(api.chat.list()).rejects.toThrow(kNoBridge);
  });

  it("answers concurrent calls independently", async () => {
    const bridge = installBridge().answer("get_chat_messages", (args) => [args.id]);
    const answers = await Promise.all(["a", "b", "c"].map((id) => api.chat.getMessages(id)));
    expect(answers).toStrictEqual([["a"], ["b"], ["c"]]);
    expect(bridge.calls).toHaveLength(3);
  });
});

describe("commands outside the client", () => {
  const kDirect: [string, () => Promise<unknown>, string, Record<string, unknown>][] = [
    ["getDeviceInfo", () => direct.getDeviceInfo(), "get_device_info", {}],
    [
      "setServerAuth",
      () => direct.setServerAuth({ baseUrl: "http://s", token: "t", refreshToken: "r", username: "u" }),
      "set_server_auth",
      { baseUrl: "http://s", token: "t", refreshToken: "r", username: "u" },
    ],
    ["clearServerAuth", () => direct.clearServerAuth(), "clear_server_auth", {}],
    [
      "setSetting",
      () => direct.setSetting("language", "en"),
      "set_setting",
      { key: "language", value: "en" },
    ],
    ["listSkills", () => direct.listSkills(), "list_skills", {}],
    ["mcpListServers", () => direct.mcpListServers(), "mcp_list_servers", {}],
    ["mcpMarketList", () => direct.mcpMarketList(), "mcp_market_list", {}],
    ["mcpInstall", () => direct.mcpInstall("context7"), "mcp_install", { id: "context7" }],
    ["mcpDisconnectServer", () => direct.mcpDisconnectServer("x"), "mcp_disconnect_server", { id: "x" }],
  ];

  it.each(kDirect)("%s invokes its command", async (_name, run, cmd, args) => {
    const bridge = installBridge().answer(cmd, () => null);
    await run();
    expect(bridge.calls).toStrictEqual([{ cmd, args }]);
  });
});
