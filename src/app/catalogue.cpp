#include "app/catalogue.h"

#include <array>

#include "commands/auth.h"
#include "commands/device.h"
#include "commands/settings.h"

namespace quenlow::app {

namespace {

using enum ArgKind;
using enum StateKind;
using enum Mode;

constexpr Param kApp = app_param();
constexpr Param kPoolState = state(kPool);

// Shell: account session and device information.
constexpr Param kServerConfigOnly[] = {state(kServerConfig)};
constexpr Param kSetServerAuth[] = {state(kServerConfig), arg("baseUrl", kText),
                                    arg("token", kText), arg("refreshToken", kText),
                                    arg("username", kText)};

// Chats and sessions.
constexpr Param kPoolOnly[] = {kPoolState};
constexpr Param kPoolId[] = {kPoolState, arg("id", kText)};
constexpr Param kPoolChatId[] = {kPoolState, arg("chatId", kText)};
constexpr Param kAppPoolChatId[] = {kApp, kPoolState, arg("chatId", kText)};
constexpr Param kAppChatId[] = {kApp, arg("chatId", kText)};
constexpr Param kPoolKey[] = {kPoolState, arg("key", kText)};
constexpr Param kPoolSessionId[] = {kPoolState, arg("sessionId", kText)};
constexpr Param kCreateChat[] = {kPoolState, arg("model", kText), arg("workDir", kOptText),
                                 arg("agentId", kOptText)};
constexpr Param kRenameChat[] = {kPoolState, arg("id", kText), arg("title", kText)};
constexpr Param kSetChatPinned[] = {kPoolState, arg("id", kText), arg("pinned", kBool)};
constexpr Param kSetChatArchived[] = {kPoolState, arg("id", kText), arg("archived", kBool)};
constexpr Param kSetChatGroup[] = {kPoolState, arg("id", kText), arg("groupName", kOptText)};
constexpr Param kSetChatAgent[] = {kPoolState, arg("id", kText), arg("agentId", kText)};
constexpr Param kSetChatWorkDir[] = {kPoolState, arg("id", kText), arg("dir", kText)};
constexpr Param kExportChat[] = {kPoolState, arg("id", kText), arg("path", kText)};
constexpr Param kSetSetting[] = {kPoolState, arg("key", kText), arg("value", kText)};
constexpr Param kGetContextUsage[] = {kPoolState, arg("chatId", kText),
                                      arg("contextTokens", kOptU64)};
constexpr Param kCompactContext[] = {kApp, kPoolState, arg("chatId", kText), arg("model", kOptText),
                                     arg("contextTokens", kOptU64)};
constexpr Param kConfirmPlan[] = {kApp, kPoolState, arg("chatId", kText), arg("model", kOptText)};
constexpr Param kApproveTool[] = {kApp,
                                  kPoolState,
                                  arg("chatId", kText),
                                  arg("toolName", kText),
                                  arg("toolUseId", kText),
                                  arg("alwaysAllow", kOptBool)};
constexpr Param kDenyTool[] = {kApp,
                               kPoolState,
                               arg("chatId", kText),
                               arg("toolName", kText),
                               arg("toolUseId", kText),
                               arg("reason", kOptText)};
constexpr Param kSetPermissionMode[] = {kApp, arg("chatId", kText), arg("mode", kText)};
constexpr Param kSetAgentModel[] = {kApp, arg("chatId", kText), arg("model", kText)};
constexpr Param kRunAgentStream[] = {kApp,
                                     kPoolState,
                                     arg("chatId", kText),
                                     arg("message", kText),
                                     arg("model", kOptText),
                                     arg("permissionMode", kOptText),
                                     arg("workspaceDir", kOptText),
                                     arg("images", kOptJsonList)};
constexpr Param kSendMessage[] = {kApp,
                                  kPoolState,
                                  arg("chatId", kText),
                                  arg("content", kText),
                                  arg("images", kOptJsonList),
                                  arg("modelPrefs", kOptModelPrefs),
                                  arg("model", kOptText),
                                  arg("mode", kOptText),
                                  arg("quest", kOptQuestOptions),
                                  arg("posterType", kOptText),
                                  arg("imageType", kOptText),
                                  arg("imageModel", kOptText),
                                  arg("musicSubMode", kOptText),
                                  arg("musicModel", kOptText)};
constexpr Param kListSessions[] = {kPoolState, arg("workspaceDir", kOptText)};

// Web research.
constexpr Param kWebSearch[] = {arg("query", kText), arg("maxResults", kOptU64)};
constexpr Param kImageSearch[] = {arg("query", kText), arg("count", kOptU64)};

// Knowledge and reflection.
constexpr Param kWorkspaceOnly[] = {arg("workspace", kText)};
constexpr Param kForceReflect[] = {kApp, kPoolState, arg("agentId", kText),
                                   arg("workspace", kText)};
constexpr Param kGenerateKnowledge[] = {kApp, kPoolState, state(kKnowledge),
                                        arg("workspace", kText)};
constexpr Param kListReflections[] = {kApp, arg("agentId", kText), arg("workspace", kText)};

// Agents, awareness memory and workspaces.
constexpr Param kAppPoolAgentId[] = {kApp, kPoolState, arg("agentId", kText)};
constexpr Param kAppPoolAgentFile[] = {kApp, kPoolState, arg("agentId", kText), arg("file", kText)};
constexpr Param kAppPoolAgentWorkspace[] = {kApp, kPoolState, arg("agentId", kText),
                                            arg("workspace", kText)};
constexpr Param kAppPoolAgentContent[] = {kApp, kPoolState, arg("agentId", kText),
                                          arg("content", kText)};
constexpr Param kCreateAgent[] = {kApp, kPoolState, arg("name", kText),
                                  arg("description", kOptText), arg("avatar", kOptText)};
constexpr Param kUpdateAgent[] = {kPoolState,
                                  arg("id", kText),
                                  arg("name", kOptText),
                                  arg("description", kOptText),
                                  arg("avatar", kOptText),
                                  arg("systemPrompt", kOptText),
                                  arg("stylePreset", kOptText),
                                  arg("stylePrompt", kOptText),
                                  arg("defaultModel", kOptText),
                                  arg("memoryEnabled", kOptBool),
                                  arg("autoReflect", kOptBool)};
constexpr Param kAppPoolId[] = {kApp, kPoolState, arg("id", kText)};
constexpr Param kSaveAwarenessFile[] = {kApp, kPoolState, arg("agentId", kText), arg("file", kText),
                                        arg("content", kText)};
constexpr Param kAppOnly[] = {kApp};
constexpr Param kAppContent[] = {kApp, arg("content", kText)};
constexpr Param kWriteMidMemory[] = {kApp, kPoolState, arg("agentId", kText),
                                     arg("workspace", kText), arg("content", kText)};
constexpr Param kExportAwareness[] = {kApp, kPoolState, arg("agentId", kText),
                                      arg("targetDir", kText)};
constexpr Param kImportAwareness[] = {kApp, kPoolState, arg("agentId", kText),
                                      arg("zipPath", kText)};
constexpr Param kAppPoolWorkspace[] = {kApp, kPoolState, arg("workspace", kText)};
constexpr Param kMemorySearch[] = {arg("query", kText), arg("workspaceDir", kText),
                                   arg("limit", kOptU32)};
constexpr Param kMemoryGet[] = {arg("file", kText), arg("startLine", kOptU32),
                                arg("endLine", kOptU32)};

// Scheduler.
constexpr Param kCreateScheduledTask[] = {kPoolState, arg("name", kText), arg("schedule", kJson),
                                          arg("payload", kJson)};
constexpr Param kUpdateScheduledTask[] = {kPoolState, arg("id", kText), arg("name", kText),
                                          arg("schedule", kJson), arg("payload", kJson)};
constexpr Param kToggleScheduledTask[] = {kPoolState, arg("id", kText), arg("enabled", kBool)};
constexpr Param kRunScheduledTaskNow[] = {kApp, kPoolState, state(kScheduler), arg("id", kText)};

// MCP servers and skills.
constexpr Param kToggleSkill[] = {kApp, arg("id", kText), arg("enabled", kBool)};
constexpr Param kInstallSkill[] = {arg("url", kText)};
constexpr Param kManagerPoolId[] = {state(kManager), kPoolState, arg("id", kText)};
constexpr Param kManagerOnly[] = {state(kManager)};
constexpr Param kMcpGetTools[] = {state(kManager), arg("serverId", kText)};

// Terminal, command execution, files and editor windows.
constexpr Param kMdEditorOnly[] = {state(kMdEditor)};
constexpr Param kArtifactViewerOnly[] = {state(kArtifactViewer)};
constexpr Param kPathOnly[] = {arg("path", kText)};
constexpr Param kAppPath[] = {kApp, arg("path", kText)};
constexpr Param kOpenArtifactWindow[] = {kApp, state(kArtifactViewer), arg("filePath", kText)};
constexpr Param kOpenMdEditor[] = {kApp,
                                   state(kMdEditor),
                                   arg("path", kText),
                                   arg("title", kText),
                                   arg("saveKind", kText),
                                   arg("agentId", kOptText),
                                   arg("workspace", kOptText)};
constexpr Param kReadMdEditorContent[] = {kApp, kPoolState, state(kMdEditor)};
constexpr Param kSaveMdDocument[] = {kApp, kPoolState, state(kMdEditor), arg("content", kText)};
constexpr Param kWriteFileContent[] = {arg("path", kText), arg("content", kText)};
constexpr Param kCreateZip[] = {arg("sourceDir", kText), arg("outputPath", kText)};
constexpr Param kExtractZip[] = {arg("zipPath", kText), arg("outputDir", kText)};
constexpr Param kExecuteCommandStreaming[] = {kApp, arg("sessionId", kText), arg("command", kText),
                                              arg("cwd", kOptText), arg("timeoutSecs", kOptU64)};
constexpr Param kPtyCreate[] = {kApp, arg("id", kText), arg("cwd", kOptText), arg("cols", kU16),
                                arg("rows", kU16)};
constexpr Param kPtyWrite[] = {arg("id", kText), arg("data", kText)};
constexpr Param kPtyResize[] = {arg("id", kText), arg("cols", kU16), arg("rows", kU16)};
constexpr Param kIdOnly[] = {arg("id", kText)};

constexpr std::span<const Param> kNoParams;

// Bodies that the subsystem owning them has not built yet.
constexpr Body kNotBuilt = nullptr;

constexpr std::array<CommandSpec, 106> kCommands = {{
    // Shell.
    {"get_device_info", kAsync, kNoParams, &commands::device::get_device_info},
    {"get_auth_status", kAsync, kServerConfigOnly, &commands::auth::get_auth_status},
    {"set_server_auth", kAsync, kSetServerAuth, &commands::auth::set_server_auth},
    {"clear_server_auth", kAsync, kServerConfigOnly, &commands::auth::clear_server_auth},

    // Chats and sessions.
    {"create_chat", kAsync, kCreateChat, kNotBuilt},
    {"list_chats", kAsync, kPoolOnly, kNotBuilt},
    {"get_chat_messages", kAsync, kPoolId, kNotBuilt},
    {"rename_chat", kAsync, kRenameChat, kNotBuilt},
    {"delete_chat", kAsync, kPoolId, kNotBuilt},
    {"set_chat_pinned", kAsync, kSetChatPinned, kNotBuilt},
    {"set_chat_archived", kAsync, kSetChatArchived, kNotBuilt},
    {"set_chat_group", kAsync, kSetChatGroup, kNotBuilt},
    {"set_chat_agent", kAsync, kSetChatAgent, kNotBuilt},
    {"set_chat_work_dir", kAsync, kSetChatWorkDir, kNotBuilt},
    {"export_chat", kAsync, kExportChat, kNotBuilt},
    {"set_setting", kAsync, kSetSetting, &commands::settings::set_setting},
    {"get_setting", kAsync, kPoolKey, &commands::settings::get_setting},
    {"set_default_model", kAsync, kPoolKey, kNotBuilt},
    {"list_models", kAsync, kPoolOnly, kNotBuilt},
    {"get_context_usage", kAsync, kGetContextUsage, kNotBuilt},
    {"compact_context", kAsync, kCompactContext, kNotBuilt},
    {"get_todos", kAsync, kPoolChatId, kNotBuilt},
    {"get_agent_refs", kAsync, kPoolChatId, kNotBuilt},
    {"get_artifacts", kAsync, kPoolChatId, kNotBuilt},
    {"get_quest_state", kAsync, kPoolChatId, kNotBuilt},
    {"reject_plan", kAsync, kAppPoolChatId, kNotBuilt},
    {"confirm_plan", kAsync, kConfirmPlan, kNotBuilt},
    {"approve_tool", kAsync, kApproveTool, kNotBuilt},
    {"deny_tool", kAsync, kDenyTool, kNotBuilt},
    {"set_permission_mode", kAsync, kSetPermissionMode, kNotBuilt},
    {"set_agent_model", kAsync, kSetAgentModel, kNotBuilt},
    {"interrupt_agent", kAsync, kAppChatId, kNotBuilt},
    {"run_agent_stream", kAsync, kRunAgentStream, kNotBuilt},
    {"send_message", kAsync, kSendMessage, kNotBuilt},
    {"fork_session", kAsync, kPoolSessionId, kNotBuilt},
    {"resume_session", kAsync, kPoolSessionId, kNotBuilt},
    {"list_sessions", kAsync, kListSessions, kNotBuilt},

    // Web research.
    {"web_search", kAsync, kWebSearch, kNotBuilt},
    {"image_search_cmd", kAsync, kImageSearch, kNotBuilt},

    // Knowledge and reflection.
    {"force_reflect", kSync, kForceReflect, kNotBuilt},
    {"get_knowledge_status", kAsync, kWorkspaceOnly, kNotBuilt},
    {"read_knowledge_wiki", kAsync, kWorkspaceOnly, kNotBuilt},
    {"list_knowledge_cards", kAsync, kWorkspaceOnly, kNotBuilt},
    {"generate_knowledge", kAsync, kGenerateKnowledge, kNotBuilt},
    {"list_reflections", kAsync, kListReflections, kNotBuilt},

    // Agents, awareness memory and workspaces.
    {"create_agent", kAsync, kCreateAgent, kNotBuilt},
    {"update_agent", kAsync, kUpdateAgent, kNotBuilt},
    {"delete_agent", kAsync, kAppPoolId, kNotBuilt},
    {"list_agents", kAsync, kPoolOnly, kNotBuilt},
    {"list_awareness_files", kAsync, kAppPoolAgentId, kNotBuilt},
    {"read_awareness_file", kAsync, kAppPoolAgentFile, kNotBuilt},
    {"save_awareness_file", kAsync, kSaveAwarenessFile, kNotBuilt},
    {"reset_awareness_file", kAsync, kAppPoolAgentFile, kNotBuilt},
    {"read_voice_memory", kAsync, kAppPoolAgentId, kNotBuilt},
    {"write_voice_memory", kAsync, kAppPoolAgentContent, kNotBuilt},
    {"read_user_profile", kAsync, kAppOnly, kNotBuilt},
    {"write_user_profile", kAsync, kAppContent, kNotBuilt},
    {"read_mid_memory", kAsync, kAppPoolAgentWorkspace, kNotBuilt},
    {"write_mid_memory", kAsync, kWriteMidMemory, kNotBuilt},
    {"clear_awareness_memory", kAsync, kAppPoolAgentId, kNotBuilt},
    {"export_awareness", kAsync, kExportAwareness, kNotBuilt},
    {"import_awareness", kAsync, kImportAwareness, kNotBuilt},
    {"rebuild_awareness_index", kAsync, kAppPoolAgentId, kNotBuilt},
    {"get_awareness_index", kAsync, kAppPoolAgentId, kNotBuilt},
    {"get_awareness_stats", kAsync, kAppPoolAgentId, kNotBuilt},
    {"get_awareness_activity", kAsync, kAppPoolAgentWorkspace, kNotBuilt},
    {"open_awareness_dir", kAsync, kAppPoolAgentId, kNotBuilt},
    {"list_daily_logs", kAsync, kWorkspaceOnly, kNotBuilt},
    {"bind_workspace", kAsync, kAppPoolWorkspace, kNotBuilt},
    {"memory_search_cmd", kAsync, kMemorySearch, kNotBuilt},
    {"memory_get_cmd", kAsync, kMemoryGet, kNotBuilt},

    // Scheduler.
    {"list_scheduled_tasks", kAsync, kPoolOnly, kNotBuilt},
    {"create_scheduled_task", kAsync, kCreateScheduledTask, kNotBuilt},
    {"update_scheduled_task", kAsync, kUpdateScheduledTask, kNotBuilt},
    {"toggle_scheduled_task", kAsync, kToggleScheduledTask, kNotBuilt},
    {"delete_scheduled_task", kAsync, kPoolId, kNotBuilt},
    {"run_scheduled_task_now", kAsync, kRunScheduledTaskNow, kNotBuilt},

    // MCP servers and skills.
    {"list_skills", kAsync, kAppOnly, kNotBuilt},
    {"toggle_skill", kAsync, kToggleSkill, kNotBuilt},
    {"install_skill", kAsync, kInstallSkill, kNotBuilt},
    {"mcp_market_list", kAsync, kPoolOnly, kNotBuilt},
    {"mcp_install", kAsync, kManagerPoolId, kNotBuilt},
    {"mcp_disconnect_server", kAsync, kManagerPoolId, kNotBuilt},
    {"mcp_list_servers", kAsync, kManagerOnly, kNotBuilt},
    {"mcp_get_tools", kAsync, kMcpGetTools, kNotBuilt},

    // Terminal, command execution, files and editor windows.
    {"get_md_editor_target", kSync, kMdEditorOnly, kNotBuilt},
    {"get_artifact_viewer_path", kSync, kArtifactViewerOnly, kNotBuilt},
    {"reveal_in_folder", kSync, kPathOnly, kNotBuilt},
    {"open_with_system", kSync, kAppPath, kNotBuilt},
    {"open_artifact_window", kAsync, kOpenArtifactWindow, kNotBuilt},
    {"open_md_editor", kAsync, kOpenMdEditor, kNotBuilt},
    {"read_md_editor_content", kAsync, kReadMdEditorContent, kNotBuilt},
    {"save_md_document", kAsync, kSaveMdDocument, kNotBuilt},
    {"read_file_content", kAsync, kPathOnly, kNotBuilt},
    {"write_file_content", kAsync, kWriteFileContent, kNotBuilt},
    {"read_file_base64", kAsync, kPathOnly, kNotBuilt},
    {"list_directory", kAsync, kPathOnly, kNotBuilt},
    {"workspace_status", kAsync, kPathOnly, kNotBuilt},
    {"get_file_size", kAsync, kPathOnly, kNotBuilt},
    {"create_zip", kAsync, kCreateZip, kNotBuilt},
    {"extract_zip", kAsync, kExtractZip, kNotBuilt},
    {"execute_command_streaming", kAsync, kExecuteCommandStreaming, kNotBuilt},
    {"pty_create", kAsync, kPtyCreate, kNotBuilt},
    {"pty_write", kAsync, kPtyWrite, kNotBuilt},
    {"pty_resize", kAsync, kPtyResize, kNotBuilt},
    {"pty_kill", kAsync, kIdOnly, kNotBuilt},
}};

}  // namespace

std::span<const CommandSpec> catalogue() {
  return kCommands;
}

}  // namespace quenlow::app
