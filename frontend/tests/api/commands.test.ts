import { describe, expect, it } from "vitest";
import { api } from "../../src/api/commands";
import { kNoBridge } from "../../src/api/bridge";
import { type CommandName, kCommands } from "../../src/api/contract.gen";
import { installBridge } from "../fakes/fakeBridge";

type Row = [method: string, cmd: string, args: Record<string, unknown>];
type Method = (args?: unknown) => Promise<unknown>;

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

// Every method of the client with every argument given: the command and the keys it sends, in
// order.
const kRows: Row[] = [
  ["chat.list", "list_chats", {}],
  ["chat.create", "create_chat", { model: "m", workDir: "/w", agentId: "a1" }],
  ["chat.setWorkDir", "set_chat_work_dir", { id: "c1", dir: "/w" }],
  ["chat.setAgent", "set_chat_agent", { id: "c1", agentId: "a1" }],
  ["chat.getMessages", "get_chat_messages", { id: "c1" }],
  ["chat.delete", "delete_chat", { id: "c1" }],
  ["chat.rename", "rename_chat", { id: "c1", title: "t" }],
  ["chat.setPinned", "set_chat_pinned", { id: "c1", pinned: true }],
  ["chat.setArchived", "set_chat_archived", { id: "c1", archived: false }],
  ["chat.setGroup", "set_chat_group", { id: "c1", groupName: "g" }],
  ["chat.export", "export_chat", { id: "c1", path: "/x.md" }],
  [
    "chat.sendMessage",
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
  ["chat.confirmPlan", "confirm_plan", { chatId: "c1", model: "m" }],
  ["chat.rejectPlan", "reject_plan", { chatId: "c1" }],
  ["chat.getQuestState", "get_quest_state", { chatId: "c1" }],
  ["chat.getArtifacts", "get_artifacts", { chatId: "c1" }],
  ["chat.getAgentRefs", "get_agent_refs", { chatId: "c1" }],
  ["chat.compact", "compact_context", { chatId: "c1", model: "m", contextTokens: 64000 }],
  ["chat.contextUsage", "get_context_usage", { chatId: "c1", contextTokens: 64000 }],
  ["chat.getTodos", "get_todos", { chatId: "c1" }],
  [
    "agent.run",
    "run_agent_stream",
    { chatId: "c1", message: "go", model: "m", permissionMode: "ask", workspaceDir: "/w" },
  ],
  ["agent.interrupt", "interrupt_agent", { chatId: "c1" }],
  ["agent.setModel", "set_agent_model", { chatId: "c1", model: "m" }],
  ["agent.setPermissionMode", "set_permission_mode", { chatId: "c1", mode: "auto" }],
  [
    "agent.approveTool",
    "approve_tool",
    { chatId: "c1", toolName: "Bash", toolUseId: "t1", alwaysAllow: true },
  ],
  ["agent.denyTool", "deny_tool", { chatId: "c1", toolName: "Bash", toolUseId: "t1", reason: "no" }],
  ["model.list", "list_models", {}],
  ["model.setDefault", "set_default_model", { key: "m" }],
  ["settings.get", "get_setting", { key: "theme" }],
  ["settings.set", "set_setting", { key: "theme", value: "dark" }],
  ["session.list", "list_sessions", { workspaceDir: "/w" }],
  ["session.resume", "resume_session", { sessionId: "s1" }],
  ["session.fork", "fork_session", { sessionId: "s1" }],
  ["memory.search", "memory_search_cmd", { query: "q", workspaceDir: "/w", limit: 5 }],
  ["memory.get", "memory_get_cmd", { file: "f.md", startLine: 1, endLine: 9 }],
  ["agents.list", "list_agents", {}],
  ["agents.create", "create_agent", { name: "n", description: "d", avatar: "av" }],
  ["agents.delete", "delete_agent", { id: "a1" }],
  ["agents.listAwareness", "list_awareness_files", { agentId: "a1" }],
  ["agents.readAwareness", "read_awareness_file", { agentId: "a1", file: "soul.md" }],
  ["agents.saveAwareness", "save_awareness_file", { agentId: "a1", file: "soul.md", content: "x" }],
  ["agents.readMidMemory", "read_mid_memory", { agentId: "a1", workspace: "/w" }],
  ["agents.writeMidMemory", "write_mid_memory", { agentId: "a1", workspace: "/w", content: "x" }],
  ["agents.readUserProfile", "read_user_profile", {}],
  ["agents.writeUserProfile", "write_user_profile", { content: "x" }],
  ["agents.bindWorkspace", "bind_workspace", { workspace: "/w" }],
  ["agents.openAwarenessDir", "open_awareness_dir", { agentId: "a1" }],
  ["agents.awarenessStats", "get_awareness_stats", { agentId: "a1" }],
  ["agents.awarenessActivity", "get_awareness_activity", { agentId: "a1", workspace: "/w" }],
  ["agents.readVoiceMemory", "read_voice_memory", { agentId: "a1" }],
  ["agents.writeVoiceMemory", "write_voice_memory", { agentId: "a1", content: "x" }],
  ["agents.listDailyLogs", "list_daily_logs", { workspace: "/w" }],
  ["agents.awarenessIndex", "get_awareness_index", { agentId: "a1" }],
  ["agents.rebuildAwarenessIndex", "rebuild_awareness_index", { agentId: "a1" }],
  ["agents.exportAwareness", "export_awareness", { agentId: "a1", targetDir: "/out" }],
  ["agents.importAwareness", "import_awareness", { agentId: "a1", zipPath: "/b.zip" }],
  ["agents.resetAwarenessFile", "reset_awareness_file", { agentId: "a1", file: "soul.md" }],
  ["agents.clearMemory", "clear_awareness_memory", { agentId: "a1" }],
  ["reflection.force", "force_reflect", { agentId: "a1", workspace: "/w" }],
  ["reflection.list", "list_reflections", { agentId: "a1", workspace: "/w" }],
  ["knowledge.generate", "generate_knowledge", { workspace: "/w" }],
  ["knowledge.listCards", "list_knowledge_cards", { workspace: "/w" }],
  ["knowledge.readWiki", "read_knowledge_wiki", { workspace: "/w" }],
  ["knowledge.status", "get_knowledge_status", { workspace: "/w" }],
  [
    "mdEditor.open",
    "open_md_editor",
    { path: "soul.md", title: "协作风格", saveKind: "awareness", agentId: "a1", workspace: "/w" },
  ],
  ["mdEditor.getTarget", "get_md_editor_target", {}],
  ["mdEditor.readContent", "read_md_editor_content", {}],
  ["mdEditor.save", "save_md_document", { content: "x" }],
  ["schedule.list", "list_scheduled_tasks", {}],
  ["schedule.create", "create_scheduled_task", { name: "n", schedule, payload }],
  ["schedule.update", "update_scheduled_task", { id: "t1", name: "n", schedule, payload }],
  ["schedule.toggle", "toggle_scheduled_task", { id: "t1", enabled: false }],
  ["schedule.delete", "delete_scheduled_task", { id: "t1" }],
  ["schedule.runNow", "run_scheduled_task_now", { id: "t1" }],
  ["fileOps.workspaceStatus", "workspace_status", { path: "/w" }],
  ["fileOps.listDirectory", "list_directory", { path: "/w" }],
  ["fileOps.readFileContent", "read_file_content", { path: "/w/a" }],
  ["fileOps.openWithSystem", "open_with_system", { path: "/w/a" }],
  ["fileOps.revealInFolder", "reveal_in_folder", { path: "/w/a" }],
  ["artifactViewer.open", "open_artifact_window", { filePath: "/w/a" }],
  ["artifactViewer.getPath", "get_artifact_viewer_path", {}],
  ["artifactViewer.readBase64", "read_file_base64", { path: "/w/a.png" }],
  ["pty.create", "pty_create", { id: "p1", cwd: "/w", cols: 80, rows: 24 }],
  ["pty.write", "pty_write", { id: "p1", data: "bHM=" }],
  ["pty.resize", "pty_resize", { id: "p1", cols: 100, rows: 30 }],
  ["pty.kill", "pty_kill", { id: "p1" }],
  ["shell.getDeviceInfo", "get_device_info", {}],
  ["shell.authStatus", "get_auth_status", {}],
  [
    "shell.setServerAuth",
    "set_server_auth",
    { baseUrl: "http://s", token: "t", refreshToken: "r", username: "u" },
  ],
  ["shell.clearServerAuth", "clear_server_auth", {}],
  ["settings.set", "set_setting", { key: "language", value: "en" }],
  ["agents.update", "update_agent", { id: "a1", defaultModel: "deepseek-v4-flash" }],
  ["search.web", "web_search", { query: "q", maxResults: 5 }],
  ["search.images", "image_search_cmd", { query: "q", count: 3 }],
  ["skills.list", "list_skills", {}],
  ["skills.toggle", "toggle_skill", { id: "docx", enabled: false }],
  ["skills.install", "install_skill", { url: "https://example.com/s.zip" }],
  ["mcp.marketList", "mcp_market_list", {}],
  ["mcp.install", "mcp_install", { id: "context7" }],
  ["mcp.disconnectServer", "mcp_disconnect_server", { id: "x" }],
  ["mcp.listServers", "mcp_list_servers", {}],
  ["mcp.getTools", "mcp_get_tools", { serverId: "x" }],
  ["fileOps.writeFileContent", "write_file_content", { path: "/w/a", content: "x" }],
  ["fileOps.getFileSize", "get_file_size", { path: "/w/a" }],
  ["fileOps.createZip", "create_zip", { sourceDir: "/w", outputPath: "/o.zip" }],
  ["fileOps.extractZip", "extract_zip", { zipPath: "/o.zip", outputDir: "/w" }],
  [
    "executor.run",
    "execute_command_streaming",
    { sessionId: "s1", command: "ls", cwd: "/w", timeoutSecs: 30 },
  ],
];

function method(path: string): Method {
  const [group, name] = path.split(".") as [string, string];
  const groups = api as unknown as Record<string, Record<string, Method>>;
  return groups[group]![name]!;
}

function methods(): string[] {
  return Object.entries(api).flatMap(([group, members]) =>
    Object.keys(members).map((name) => `${group}.${name}`),
  );
}

describe("command client", () => {
  it.each(kRows)("%s invokes %s with its keys in order", async (path, cmd, args) => {
    const bridge = installBridge().answer(cmd, () => "answer");
    const hasArgs = kCommands[cmd as CommandName].keys.length > 0;
    await expect(hasArgs ? method(path)(args) : method(path)()).resolves.toBe("answer");
    expect(bridge.calls).toHaveLength(1);
    expect(bridge.calls[0]!.cmd).toBe(cmd);
    expect(bridge.calls[0]!.args).toStrictEqual(args);
    expect(Object.keys(bridge.calls[0]!.args)).toEqual(Object.keys(args));
  });

  it("covers every method of the client", () => {
    const tested = new Set(kRows.map((r) => r[0]));
    expect(methods().filter((m) => !tested.has(m))).toEqual([]);
  });

  it("agrees with the back end's contract: one method per command, only the keys it reads", async () => {
    const called = new Map<string, string>();
    for (const path of methods()) {
      const bridge = installBridge();
      const all = Object.fromEntries(
        Object.values(kCommands).flatMap((info) => info.keys.map((key) => [key, `v-${key}`])),
      );
      await method(path)(all).catch(() => undefined);
      expect(bridge.calls).toHaveLength(1);
      const { cmd, args } = bridge.calls[0]!;
      expect(Object.hasOwn(kCommands, cmd)).toBe(true);
      expect(Object.keys(args)).toEqual(kCommands[cmd as CommandName].keys);
      expect(called.has(cmd)).toBe(false);
      called.set(cmd, path);
    }
    expect([...called.keys()].sort()).toEqual(Object.keys(kCommands).sort());
  });

  it("agents.update sends the id and only the fields given", async () => {
    const bridge = installBridge().answer("update_agent", () => null);
    await api.agents.update({ id: "a1", defaultModel: "deepseek-v4-flash" });
    await api.agents.update({ id: "a2", name: "n", memoryEnabled: false, autoReflect: true });
    expect(bridge.calls.map((c) => c.args)).toStrictEqual([
      { id: "a1", defaultModel: "deepseek-v4-flash" },
      { id: "a2", name: "n", memoryEnabled: false, autoReflect: true },
    ]);
  });

  it("agents.update keeps the id when the fields object carries unknown keys", async () => {
    const bridge = installBridge().answer("update_agent", () => null);
    const fields = { defaultModel: "m", id: "other", extra: 1 } as unknown as { defaultModel: string };
    await api.agents.update({ ...fields, id: "a1" });
    expect(bridge.calls[0]!.args).toStrictEqual({ id: "a1", defaultModel: "m" });
  });

  it("leaves out parameters the caller did not give instead of sending empty texts", async () => {
    const bridge = installBridge()
      .answer("send_message", () => null)
      .answer("create_chat", () => ({}));
    await api.chat.sendMessage({ chatId: "c1", content: "hi" });
    await api.chat.create({ model: undefined } as unknown as { model: string });
    expect(bridge.calls.map((c) => c.args)).toStrictEqual([{ chatId: "c1", content: "hi" }, {}]);
  });

  it("sends null where the caller gives null", async () => {
    const bridge = installBridge().answer("set_chat_group", () => null);
    await api.chat.setGroup({ id: "c1", groupName: null });
    expect(bridge.calls[0]!.args).toStrictEqual({ id: "c1", groupName: null });
  });

  it("passes a rejection on unchanged", async () => {
    const bridge = installBridge();
    const failure = "智能体不存在";
    bridge.answer("delete_agent", () => {
      throw failure;
    });
    await expect(api.agents.delete({ id: "nope" })).rejects.toBe(failure);
    await expect(api.chat.list()).rejects.toBe("Command list_chats not found");
  });

  it("rejects without a host bridge", async () => {
    await expect(api.chat.list()).rejects.toThrow(kNoBridge);
  });

  it("answers concurrent calls independently", async () => {
    const bridge = installBridge().answer("get_chat_messages", (args) => [args.id]);
    const answers = await Promise.all(["a", "b", "c"].map((id) => api.chat.getMessages({ id })));
    expect(answers).toStrictEqual([["a"], ["b"], ["c"]]);
    expect(bridge.calls).toHaveLength(3);
  });
});
