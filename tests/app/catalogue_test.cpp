#include "app/catalogue.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

namespace quenlow::app {
namespace {

std::string kind_name(ArgKind kind) {
  switch (kind) {
    case ArgKind::kText:
      return "text";
    case ArgKind::kOptText:
      return "opt_text";
    case ArgKind::kBool:
      return "bool";
    case ArgKind::kOptBool:
      return "opt_bool";
    case ArgKind::kU16:
      return "u16";
    case ArgKind::kOptU32:
      return "opt_u32";
    case ArgKind::kOptU64:
      return "opt_u64";
    case ArgKind::kJson:
      return "json";
    case ArgKind::kOptJsonList:
      return "opt_list";
    case ArgKind::kOptModelPrefs:
      return "opt_ModelPrefs";
    case ArgKind::kOptQuestOptions:
      return "opt_QuestOptions";
  }
  return "?";
}

std::string state_name(StateKind state) {
  switch (state) {
    case StateKind::kKnowledge:
      return "state(KnowledgeState)";
    case StateKind::kArtifactViewer:
      return "state(ArtifactViewerState)";
    case StateKind::kMdEditor:
      return "state(MdEditorState)";
    default:
      return std::string(state_param_name(state));
  }
}

// "app pool chatId:text …": the parameters in declaration order.
std::string describe(const CommandSpec& spec) {
  std::string text;
  for (const Param& param : spec.params) {
    if (!text.empty()) text += ' ';
    switch (param.sort) {
      case Param::Sort::kApp:
        text += "app";
        break;
      case Param::Sort::kState:
        text += state_name(param.state);
        break;
      case Param::Sort::kArg:
        text += std::string(param.key) + ":" + kind_name(param.kind);
        break;
    }
  }
  return text;
}

std::map<std::string, const CommandSpec*> by_name() {
  std::map<std::string, const CommandSpec*> specs;
  for (const CommandSpec& spec : catalogue()) specs.emplace(spec.name, &spec);
  return specs;
}

TEST(Catalogue, HoldsTheHundredAndSixUniqueNames) {
  auto specs = by_name();
  EXPECT_EQ(catalogue().size(), 106u);
  EXPECT_EQ(specs.size(), 106u);
  for (const auto& [name, spec] : specs) {
    EXPECT_GE(name.size(), 8u) << name;
    EXPECT_LE(name.size(), 25u) << name;
    EXPECT_EQ(name.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789_"), std::string::npos);
  }
}

TEST(Catalogue, FiveCommandsAreSynchronous) {
  std::set<std::string> sync;
  for (const CommandSpec& spec : catalogue()) {
    if (spec.mode == Mode::kSync) sync.emplace(spec.name);
  }
  EXPECT_EQ(sync, (std::set<std::string>{"get_artifact_viewer_path", "get_md_editor_target",
                                         "reveal_in_folder", "open_with_system", "force_reflect"}));
}

TEST(Catalogue, RowsDeclareTheirKeysKindsAndStates) {
  const std::map<std::string, std::string> expected = {
      {"get_device_info", ""},
      {"get_auth_status", "serverConfig"},
      {"set_server_auth", "serverConfig baseUrl:text token:text refreshToken:text username:text"},
      {"clear_server_auth", "serverConfig"},
      {"get_artifact_viewer_path", "state(ArtifactViewerState)"},
      {"get_md_editor_target", "state(MdEditorState)"},
      {"reveal_in_folder", "path:text"},
      {"open_with_system", "app path:text"},
      {"force_reflect", "app pool agentId:text workspace:text"},
      {"send_message",
       "app pool chatId:text content:text images:opt_list modelPrefs:opt_ModelPrefs "
       "model:opt_text mode:opt_text quest:opt_QuestOptions posterType:opt_text "
       "imageType:opt_text imageModel:opt_text musicSubMode:opt_text musicModel:opt_text"},
      {"run_agent_stream",
       "app pool chatId:text message:text model:opt_text permissionMode:opt_text "
       "workspaceDir:opt_text images:opt_list"},
      {"create_chat", "pool model:text workDir:opt_text agentId:opt_text"},
      {"approve_tool", "app pool chatId:text toolName:text toolUseId:text alwaysAllow:opt_bool"},
      {"deny_tool", "app pool chatId:text toolName:text toolUseId:text reason:opt_text"},
      {"get_context_usage", "pool chatId:text contextTokens:opt_u64"},
      {"compact_context", "app pool chatId:text model:opt_text contextTokens:opt_u64"},
      {"set_chat_pinned", "pool id:text pinned:bool"},
      {"set_chat_archived", "pool id:text archived:bool"},
      {"set_chat_group", "pool id:text groupName:opt_text"},
      {"set_chat_work_dir", "pool id:text dir:text"},
      {"get_setting", "pool key:text"},
      {"set_setting", "pool key:text value:text"},
      {"set_default_model", "pool key:text"},
      {"list_sessions", "pool workspaceDir:opt_text"},
      {"fork_session", "pool sessionId:text"},
      {"web_search", "query:text maxResults:opt_u64"},
      {"image_search_cmd", "query:text count:opt_u64"},
      {"generate_knowledge", "app pool state(KnowledgeState) workspace:text"},
      {"update_agent",
       "pool id:text name:opt_text description:opt_text avatar:opt_text systemPrompt:opt_text "
       "stylePreset:opt_text stylePrompt:opt_text defaultModel:opt_text memoryEnabled:opt_bool "
       "autoReflect:opt_bool"},
      {"delete_agent", "app pool id:text"},
      {"memory_search_cmd", "query:text workspaceDir:text limit:opt_u32"},
      {"memory_get_cmd", "file:text startLine:opt_u32 endLine:opt_u32"},
      {"create_scheduled_task", "pool name:text schedule:json payload:json"},
      {"update_scheduled_task", "pool id:text name:text schedule:json payload:json"},
      {"run_scheduled_task_now", "app pool scheduler id:text"},
      {"toggle_skill", "app id:text enabled:bool"},
      {"toggle_scheduled_task", "pool id:text enabled:bool"},
      {"install_skill", "url:text"},
      {"mcp_install", "manager pool id:text"},
      {"mcp_disconnect_server", "manager pool id:text"},
      {"mcp_get_tools", "manager serverId:text"},
      {"pty_create", "app id:text cwd:opt_text cols:u16 rows:u16"},
      {"pty_resize", "id:text cols:u16 rows:u16"},
      {"pty_write", "id:text data:text"},
      {"execute_command_streaming",
       "app sessionId:text command:text cwd:opt_text timeoutSecs:opt_u64"},
      {"open_md_editor",
       "app state(MdEditorState) path:text title:text saveKind:text agentId:opt_text "
       "workspace:opt_text"},
      {"open_artifact_window", "app state(ArtifactViewerState) filePath:text"},
      {"save_md_document", "app pool state(MdEditorState) content:text"},
      {"create_zip", "sourceDir:text outputPath:text"},
      {"extract_zip", "zipPath:text outputDir:text"},
      {"list_skills", "app"},
      {"mcp_market_list", "pool"},
      {"read_user_profile", "app"},
      {"write_mid_memory", "app pool agentId:text workspace:text content:text"},
      {"export_awareness", "app pool agentId:text targetDir:text"},
      {"import_awareness", "app pool agentId:text zipPath:text"},
      {"bind_workspace", "app pool workspace:text"},
      {"list_daily_logs", "workspace:text"},
  };
  auto specs = by_name();
  for (const auto& [name, params] : expected) {
    ASSERT_TRUE(specs.count(name)) << name;
    EXPECT_EQ(describe(*specs[name]), params) << name;
  }
}

TEST(Catalogue, TheShellAndSettingsBodiesAreBuilt) {
  auto specs = by_name();
  for (const char* name : {"get_device_info", "get_auth_status", "set_server_auth",
                           "clear_server_auth", "get_setting", "set_setting"}) {
    EXPECT_NE(specs[name]->body, nullptr) << name;
  }
}

}  // namespace
}  // namespace quenlow::app
