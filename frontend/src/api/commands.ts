// The command client: one method per back-end command. Positional parameters
// fill the argument keys in order; a parameter left out is sent as absent (its
// key is dropped, never sent as an empty text). No caching, retries or checks:
// each method answers the invocation's pending result unchanged.
import { type CommandArgs, invokeCommand } from "./bridge";
import type {
  Agent,
  AgentFields,
  AgentRefList,
  ArtifactList,
  AwarenessActivity,
  AwarenessFile,
  AwarenessIndex,
  AwarenessStats,
  Chat,
  ChatMessageRow,
  CompactResult,
  ContextUsage,
  DailyLogGroup,
  DirEntry,
  ImageAttachment,
  KnowledgeCard,
  KnowledgeStatus,
  MdEditorTarget,
  MemorySearchResults,
  ModelPrefs,
  QuestOptions,
  QuestState,
  Reflection,
  ScheduledTask,
  ScheduledTaskPayload,
  ScheduleSpec,
  TodoList,
  WorkspaceStatus,
} from "./types";

// Drops keys whose value is undefined; null stays (it means "clear" to some commands).
export function presentKeys(args: CommandArgs): CommandArgs {
  const out: CommandArgs = {};
  for (const [key, value] of Object.entries(args)) {
    if (value !== undefined) out[key] = value;
  }
  return out;
}

function call<T>(cmd: string, args: CommandArgs = {}): Promise<T> {
  return invokeCommand<T>(cmd, presentKeys(args));
}

const kAgentFieldKeys: readonly (keyof AgentFields)[] = [
  "name",
  "description",
  "avatar",
  "systemPrompt",
  "stylePreset",
  "stylePrompt",
  "memoryEnabled",
  "autoReflect",
  "defaultModel",
];

function agentFieldArgs(fields: AgentFields): CommandArgs {
  const out: CommandArgs = {};
  for (const key of kAgentFieldKeys) out[key] = fields[key];
  return out;
}

export const api = {
  chat: {
    list: () => call<Chat[]>("list_chats"),
    create: (model?: string, workDir?: string, agentId?: string) =>
      call<Chat>("create_chat", { model, workDir, agentId }),
    setWorkDir: (id: string, dir: string) => call<null>("set_chat_work_dir", { id, dir }),
    setAgent: (id: string, agentId: string) => call<null>("set_chat_agent", { id, agentId }),
    getMessages: (id: string) => call<ChatMessageRow[]>("get_chat_messages", { id }),
    delete: (id: string) => call<null>("delete_chat", { id }),
    rename: (id: string, title: string) => call<null>("rename_chat", { id, title }),
    setPinned: (id: string, pinned: boolean) => call<null>("set_chat_pinned", { id, pinned }),
    setArchived: (id: string, archived: boolean) => call<null>("set_chat_archived", { id, archived }),
    setGroup: (id: string, groupName?: string | null) => call<null>("set_chat_group", { id, groupName }),
    export: (id: string, path: string) => call<null>("export_chat", { id, path }),
    sendMessage: (
      chatId: string,
      content: string,
      images?: ImageAttachment[],
      modelPrefs?: ModelPrefs,
      model?: string,
      mode?: string,
      quest?: QuestOptions,
      posterType?: string,
      imageType?: string,
      imageModel?: string,
      musicSubMode?: string,
      musicModel?: string,
    ) =>
      call<null>("send_message", {
        chatId,
        content,
        images,
        modelPrefs,
        model,
        mode,
        quest,
        posterType,
        imageType,
        imageModel,
        musicSubMode,
        musicModel,
      }),
    confirmPlan: (chatId: string, model?: string) => call<null>("confirm_plan", { chatId, model }),
    rejectPlan: (chatId: string) => call<null>("reject_plan", { chatId }),
    getQuestState: (chatId: string) => call<QuestState>("get_quest_state", { chatId }),
    getArtifacts: (chatId: string) => call<ArtifactList>("get_artifacts", { chatId }),
    getAgentRefs: (chatId: string) => call<AgentRefList>("get_agent_refs", { chatId }),
    compact: (chatId: string, model?: string, contextTokens?: number) =>
      call<CompactResult>("compact_context", { chatId, model, contextTokens }),
    contextUsage: (chatId: string, contextTokens?: number) =>
      call<ContextUsage>("get_context_usage", { chatId, contextTokens }),
    getTodos: (chatId: string) => call<TodoList>("get_todos", { chatId }),
  },
  agent: {
    run: (chatId: string, message: string, model?: string, permissionMode?: string, workspaceDir?: string) =>
      call<unknown>("run_agent_stream", { chatId, message, model, permissionMode, workspaceDir }),
    interrupt: (chatId: string) => call<null>("interrupt_agent", { chatId }),
    setModel: (chatId: string, model: string) => call<null>("set_agent_model", { chatId, model }),
    setPermissionMode: (chatId: string, mode: string) => call<null>("set_permission_mode", { chatId, mode }),
    approveTool: (chatId: string, toolName: string, toolUseId: string, alwaysAllow: boolean) =>
      call<null>("approve_tool", { chatId, toolName, toolUseId, alwaysAllow }),
    denyTool: (chatId: string, toolName: string, toolUseId: string, reason?: string) =>
      call<null>("deny_tool", { chatId, toolName, toolUseId, reason }),
  },
  model: {
    list: () => call<unknown>("list_models"),
    setDefault: (key: string) => call<null>("set_default_model", { key }),
  },
  settings: {
    get: (key: string) => call<string | null>("get_setting", { key }),
    set: (key: string, value: string) => call<null>("set_setting", { key, value }),
  },
  session: {
    list: (workspaceDir?: string) => call<unknown>("list_sessions", { workspaceDir }),
    resume: (sessionId: string) => call<unknown>("resume_session", { sessionId }),
    fork: (sessionId: string) => call<unknown>("fork_session", { sessionId }),
  },
  memory: {
    search: (query: string, workspaceDir?: string, limit?: number) =>
      call<MemorySearchResults>("memory_search_cmd", { query, workspaceDir, limit }),
    get: (file: string, startLine?: number, endLine?: number) =>
      call<string>("memory_get_cmd", { file, startLine, endLine }),
  },
  agents: {
    list: () => call<Agent[]>("list_agents"),
    create: (name: string, description?: string, avatar?: string) =>
      call<Agent>("create_agent", { name, description, avatar }),
    update: (id: string, fields: AgentFields) =>
      call<null>("update_agent", { id, ...agentFieldArgs(fields) }),
    delete: (id: string) => call<null>("delete_agent", { id }),
    listAwareness: (agentId: string) => call<AwarenessFile[]>("list_awareness_files", { agentId }),
    readAwareness: (agentId: string, file: string) => call<string>("read_awareness_file", { agentId, file }),
    saveAwareness: (agentId: string, file: string, content: string) =>
      call<null>("save_awareness_file", { agentId, file, content }),
    readMidMemory: (agentId: string, workspace: string) =>
      call<string>("read_mid_memory", { agentId, workspace }),
    writeMidMemory: (agentId: string, workspace: string, content: string) =>
      call<null>("write_mid_memory", { agentId, workspace, content }),
    readUserProfile: () => call<string>("read_user_profile"),
    writeUserProfile: (content: string) => call<null>("write_user_profile", { content }),
    bindWorkspace: (workspace: string) => call<null>("bind_workspace", { workspace }),
    openAwarenessDir: (agentId: string) => call<null>("open_awareness_dir", { agentId }),
    awarenessStats: (agentId: string) => call<AwarenessStats>("get_awareness_stats", { agentId }),
    awarenessActivity: (agentId: string, workspace: string) =>
      call<AwarenessActivity>("get_awareness_activity", { agentId, workspace }),
    readVoiceMemory: (agentId: string) => call<string>("read_voice_memory", { agentId }),
    writeVoiceMemory: (agentId: string, content: string) =>
      call<null>("write_voice_memory", { agentId, content }),
    listDailyLogs: (workspace: string) => call<DailyLogGroup[]>("list_daily_logs", { workspace }),
    awarenessIndex: (agentId: string) => call<AwarenessIndex>("get_awareness_index", { agentId }),
    rebuildAwarenessIndex: (agentId: string) => call<number>("rebuild_awareness_index", { agentId }),
    exportAwareness: (agentId: string, targetDir: string) =>
      call<string>("export_awareness", { agentId, targetDir }),
    importAwareness: (agentId: string, zipPath: string) =>
      call<unknown>("import_awareness", { agentId, zipPath }),
    resetAwarenessFile: (agentId: string, file: string) =>
      call<null>("reset_awareness_file", { agentId, file }),
    clearMemory: (agentId: string) => call<number>("clear_awareness_memory", { agentId }),
  },
  reflection: {
    force: (agentId: string, workspace: string) => call<null>("force_reflect", { agentId, workspace }),
    list: (agentId: string, workspace: string) =>
      call<Reflection[]>("list_reflections", { agentId, workspace }),
  },
  knowledge: {
    generate: (workspace: string) => call<null>("generate_knowledge", { workspace }),
    listCards: (workspace: string) => call<KnowledgeCard[]>("list_knowledge_cards", { workspace }),
    readWiki: (workspace: string) => call<string>("read_knowledge_wiki", { workspace }),
    status: (workspace: string) => call<KnowledgeStatus>("get_knowledge_status", { workspace }),
  },
  mdEditor: {
    open: (path: string, title: string, saveKind: string, agentId?: string, workspace?: string) =>
      call<null>("open_md_editor", { path, title, saveKind, agentId, workspace }),
    getTarget: () => call<MdEditorTarget | null>("get_md_editor_target"),
    readContent: () => call<string>("read_md_editor_content"),
    save: (content: string) => call<null>("save_md_document", { content }),
  },
  schedule: {
    list: () => call<ScheduledTask[]>("list_scheduled_tasks"),
    create: (name: string, schedule: ScheduleSpec, payload: ScheduledTaskPayload) =>
      call<ScheduledTask>("create_scheduled_task", { name, schedule, payload }),
    update: (id: string, name: string, schedule: ScheduleSpec, payload: ScheduledTaskPayload) =>
      call<ScheduledTask>("update_scheduled_task", { id, name, schedule, payload }),
    toggle: (id: string, enabled: boolean) => call<ScheduledTask>("toggle_scheduled_task", { id, enabled }),
    delete: (id: string) => call<null>("delete_scheduled_task", { id }),
    runNow: (id: string) => call<null>("run_scheduled_task_now", { id }),
  },
  fileOps: {
    workspaceStatus: (path: string) => call<WorkspaceStatus>("workspace_status", { path }),
    listDirectory: (path: string) => call<DirEntry[]>("list_directory", { path }),
    readFileContent: (path: string) => call<string>("read_file_content", { path }),
    openWithSystem: (path: string) => call<null>("open_with_system", { path }),
    revealInFolder: (path: string) => call<null>("reveal_in_folder", { path }),
  },
  artifactViewer: {
    open: (filePath: string) => call<null>("open_artifact_window", { filePath }),
    getPath: () => call<string | null>("get_artifact_viewer_path"),
    readBase64: (path: string) => call<string>("read_file_base64", { path }),
  },
  pty: {
    create: (id: string, cwd: string, cols: number, rows: number) =>
      call<null>("pty_create", { id, cwd, cols, rows }),
    write: (id: string, data: string) => call<null>("pty_write", { id, data }),
    resize: (id: string, cols: number, rows: number) => call<null>("pty_resize", { id, cols, rows }),
    kill: (id: string) => call<null>("pty_kill", { id }),
  },
};

export type Api = typeof api;
