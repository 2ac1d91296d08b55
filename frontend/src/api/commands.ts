// The command client: every back-end command, called with one argument object. The commands,
// their argument keys and their answers are the back end's contract (contract.gen.ts, generated
// at build time from `quenlow --print-contract`); a call sends the keys its command reads, in the
// command's order, and leaves out those whose value is undefined (null stays: it means "clear"
// to some commands). No caching, retries or checks: each call answers the invocation's pending
// result unchanged.
import { type CommandArgs as WireArgs, invokeCommand } from "./bridge";
import { type CommandAnswers, type CommandArgs, type CommandName, kCommands } from "./contract.gen";

// The parameters of a command's call: its argument object, or none when it reads no argument.
export type CallArgs<C extends CommandName> = CommandArgs[C] extends null ? [] : [args: CommandArgs[C]];

// Of `keys`, in their order, those that `args` gives a value (null included).
export function givenKeys(keys: readonly string[], args: object | null | undefined): WireArgs {
  const given = (args ?? {}) as Record<string, unknown>;
  const out: WireArgs = {};
  for (const key of keys) {
    if (given[key] !== undefined) out[key] = given[key];
  }
  return out;
}

// The keys `cmd` reads, in its order, that `args` gives a value (null included).
export const presentKeys = (cmd: CommandName, args: object | null | undefined): WireArgs =>
  givenKeys(kCommands[cmd].keys, args);

// Runs one command; resolves to its answer, rejects with its error text.
export function invoke<C extends CommandName>(cmd: C, ...args: CallArgs<C>): Promise<CommandAnswers[C]> {
  return invokeCommand<CommandAnswers[C]>(cmd, presentKeys(cmd, args[0]));
}

// A method that runs `cmd`.
function command<C extends CommandName>(cmd: C): (...args: CallArgs<C>) => Promise<CommandAnswers[C]> {
  return (...args) => invoke(cmd, ...args);
}

// The commands by the page's name for them, grouped by what they act on.
export const api = {
  shell: {
    getDeviceInfo: command("get_device_info"),
    authStatus: command("get_auth_status"),
    setServerAuth: command("set_server_auth"),
    clearServerAuth: command("clear_server_auth"),
  },
  chat: {
    list: command("list_chats"),
    create: command("create_chat"),
    setWorkDir: command("set_chat_work_dir"),
    setAgent: command("set_chat_agent"),
    getMessages: command("get_chat_messages"),
    delete: command("delete_chat"),
    rename: command("rename_chat"),
    setPinned: command("set_chat_pinned"),
    setArchived: command("set_chat_archived"),
    setGroup: command("set_chat_group"),
    export: command("export_chat"),
    sendMessage: command("send_message"),
    confirmPlan: command("confirm_plan"),
    rejectPlan: command("reject_plan"),
    getQuestState: command("get_quest_state"),
    getArtifacts: command("get_artifacts"),
    getAgentRefs: command("get_agent_refs"),
    compact: command("compact_context"),
    contextUsage: command("get_context_usage"),
    getTodos: command("get_todos"),
  },
  agent: {
    run: command("run_agent_stream"),
    interrupt: command("interrupt_agent"),
    setModel: command("set_agent_model"),
    setPermissionMode: command("set_permission_mode"),
    approveTool: command("approve_tool"),
    denyTool: command("deny_tool"),
  },
  model: {
    list: command("list_models"),
    setDefault: command("set_default_model"),
  },
  settings: {
    get: command("get_setting"),
    set: command("set_setting"),
  },
  session: {
    list: command("list_sessions"),
    resume: command("resume_session"),
    fork: command("fork_session"),
  },
  search: {
    web: command("web_search"),
    images: command("image_search_cmd"),
  },
  memory: {
    search: command("memory_search_cmd"),
    get: command("memory_get_cmd"),
  },
  agents: {
    list: command("list_agents"),
    create: command("create_agent"),
    update: command("update_agent"),
    delete: command("delete_agent"),
    listAwareness: command("list_awareness_files"),
    readAwareness: command("read_awareness_file"),
    saveAwareness: command("save_awareness_file"),
    readMidMemory: command("read_mid_memory"),
    writeMidMemory: command("write_mid_memory"),
    readUserProfile: command("read_user_profile"),
    writeUserProfile: command("write_user_profile"),
    bindWorkspace: command("bind_workspace"),
    openAwarenessDir: command("open_awareness_dir"),
    awarenessStats: command("get_awareness_stats"),
    awarenessActivity: command("get_awareness_activity"),
    readVoiceMemory: command("read_voice_memory"),
    writeVoiceMemory: command("write_voice_memory"),
    listDailyLogs: command("list_daily_logs"),
    awarenessIndex: command("get_awareness_index"),
    rebuildAwarenessIndex: command("rebuild_awareness_index"),
    exportAwareness: command("export_awareness"),
    importAwareness: command("import_awareness"),
    resetAwarenessFile: command("reset_awareness_file"),
    clearMemory: command("clear_awareness_memory"),
  },
  reflection: {
    force: command("force_reflect"),
    list: command("list_reflections"),
  },
  knowledge: {
    generate: command("generate_knowledge"),
    listCards: command("list_knowledge_cards"),
    readWiki: command("read_knowledge_wiki"),
    status: command("get_knowledge_status"),
  },
  mdEditor: {
    open: command("open_md_editor"),
    getTarget: command("get_md_editor_target"),
    readContent: command("read_md_editor_content"),
    save: command("save_md_document"),
  },
  schedule: {
    list: command("list_scheduled_tasks"),
    create: command("create_scheduled_task"),
    update: command("update_scheduled_task"),
    toggle: command("toggle_scheduled_task"),
    delete: command("delete_scheduled_task"),
    runNow: command("run_scheduled_task_now"),
  },
  skills: {
    list: command("list_skills"),
    toggle: command("toggle_skill"),
    install: command("install_skill"),
  },
  mcp: {
    marketList: command("mcp_market_list"),
    install: command("mcp_install"),
    disconnectServer: command("mcp_disconnect_server"),
    listServers: command("mcp_list_servers"),
    getTools: command("mcp_get_tools"),
  },
  fileOps: {
    workspaceStatus: command("workspace_status"),
    listDirectory: command("list_directory"),
    readFileContent: command("read_file_content"),
    writeFileContent: command("write_file_content"),
    getFileSize: command("get_file_size"),
    openWithSystem: command("open_with_system"),
    revealInFolder: command("reveal_in_folder"),
    createZip: command("create_zip"),
    extractZip: command("extract_zip"),
  },
  executor: {
    run: command("execute_command_streaming"),
  },
  artifactViewer: {
    open: command("open_artifact_window"),
    getPath: command("get_artifact_viewer_path"),
    readBase64: command("read_file_base64"),
  },
  pty: {
    create: command("pty_create"),
    write: command("pty_write"),
    resize: command("pty_resize"),
    kill: command("pty_kill"),
  },
};

export type Api = typeof api;
