#include "app/catalogue.h"

#include <cxxabi.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <set>
#include <string>

namespace quenlow::app {
namespace {

using core::Mode;
using json::Shape;

// The type's own name without its namespaces: "KnowledgeState".
std::string short_type_name(const std::type_info& type) {
  int status = 0;
  std::unique_ptr<char, decltype(&std::free)> name(
      abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), &std::free);
  std::string text = status == 0 ? name.get() : type.name();
  auto colon = text.rfind("::");
  return colon == std::string::npos ? text : text.substr(colon + 2);
}

// "text", "opt_u64", "opt_list", "opt_ModelPrefs", "json"…: an argument's kind.
std::string kind_name(const json::TypeInfo& type) {
  switch (type.shape) {
    case Shape::kString:
      return "text";
    case Shape::kBool:
      return "bool";
    case Shape::kInteger:
      return std::string(type.name);
    case Shape::kValue:
      return "json";
    case Shape::kList:
      return "list";
    case Shape::kRecord:
      return std::string(type.name);
    case Shape::kOptional:
      return "opt_" + kind_name(*type.element);
    default:
      return "?";
  }
}

// "app pool chatId:text …": the states and the arguments in declaration order.
std::string describe(const core::CommandSpec& spec) {
  std::string text;
  auto add = [&](const std::string& part) {
    if (!text.empty()) text += ' ';
    text += part;
  };
  for (const core::StateParam& state : spec.states) {
    add(state.name == "state" ? "state(" + short_type_name(*state.type) + ")"
                              : std::string(state.name));
  }
  if (spec.args) {
    for (const json::FieldInfo& field : spec.args->fields) {
      add(std::string(field.name) + ":" + kind_name(*field.type));
    }
  }
  return text;
}

std::map<std::string, const core::CommandSpec*> by_name() {
  std::map<std::string, const core::CommandSpec*> specs;
  for (const core::CommandSpec& spec : catalogue()) specs.emplace(spec.name, &spec);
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

// The running loop's controls among them: they must never wait behind other work.
TEST(Catalogue, EightCommandsAreSynchronous) {
  std::set<std::string> sync;
  for (const core::CommandSpec& spec : catalogue()) {
    if (spec.mode == core::Mode::kSync) sync.emplace(spec.name);
  }
  EXPECT_EQ(sync,
            (std::set<std::string>{"get_artifact_viewer_path", "get_md_editor_target",
                                   "reveal_in_folder", "open_with_system", "force_reflect",
                                   "interrupt_agent", "set_agent_model", "set_permission_mode"}));
}

// The commands that start an agent run announce it as their call is accepted.
TEST(Catalogue, TheCommandsThatStartARunAnnounceIt) {
  std::set<std::string> announced;
  for (const core::CommandSpec& spec : catalogue()) {
    if (spec.accept) announced.emplace(spec.name);
  }
  EXPECT_EQ(announced, (std::set<std::string>{"send_message", "run_agent_stream", "confirm_plan"}));
}

// The reads whose cost depends on the path they name answer where they arrive only for a short
// one; the test is part of a kRead row.
TEST(Catalogue, TheReadsOfANamedPathAskWhetherItIsShort) {
  std::set<std::string> asking;
  for (const core::CommandSpec& spec : catalogue()) {
    if (!spec.short_read) continue;
    asking.emplace(spec.name);
    EXPECT_EQ(spec.mode, core::Mode::kRead) << spec.name;
  }
  EXPECT_EQ(asking, (std::set<std::string>{"read_file_content", "read_file_base64",
                                           "list_directory", "get_file_size"}));
}

// Every command: its name, mode, states and argument keys with their kinds. A kind without
// "opt_" is a required key.
TEST(Catalogue, EveryRowDeclaresItsKeysKindsAndStates) {
  struct Row {
    const char* name;
    Mode mode;
    const char* params;
  };
  using enum core::Mode;
  const Row rows[] = {
      {"get_device_info", kRead, ""},
      {"get_auth_status", kRead, "serverConfig"},
      {"set_server_auth", kAsync,
       "serverConfig baseUrl:text token:text refreshToken:text username:text"},
      {"clear_server_auth", kAsync, "serverConfig"},
      {"create_chat", kAsync, "pool model:text workDir:opt_text agentId:opt_text"},
      {"list_chats", kRead, "pool"},
      {"get_chat_messages", kRead, "pool id:text limit:opt_u32 beforeSequence:opt_i64"},
      {"rename_chat", kAsync, "pool id:text title:text"},
      {"delete_chat", kAsync, "pool id:text"},
      {"set_chat_pinned", kAsync, "pool id:text pinned:bool"},
      {"set_chat_archived", kAsync, "pool id:text archived:bool"},
      {"set_chat_group", kAsync, "pool id:text groupName:opt_text"},
      {"set_chat_agent", kAsync, "pool id:text agentId:text"},
      {"set_chat_work_dir", kAsync, "pool id:text dir:text"},
      {"export_chat", kAsync, "pool id:text path:text"},
      {"set_setting", kAsync, "pool key:text value:text"},
      {"get_setting", kRead, "pool key:text"},
      {"set_default_model", kAsync, "pool key:text"},
      {"list_models", kRead, "pool"},
      {"get_context_usage", kRead, "pool chatId:text contextTokens:opt_u64"},
      {"compact_context", kAsync, "app pool chatId:text model:opt_text contextTokens:opt_u64"},
      {"get_todos", kRead, "pool chatId:text"},
      {"get_agent_refs", kRead, "pool chatId:text"},
      {"get_artifacts", kRead, "pool chatId:text"},
      {"get_quest_state", kRead, "pool chatId:text"},
      {"reject_plan", kAsync, "app pool chatId:text"},
      {"confirm_plan", kAsync, "app pool chatId:text model:opt_text"},
      {"approve_tool", kAsync,
       "app pool chatId:text toolName:text toolUseId:text alwaysAllow:opt_bool"},
      {"deny_tool", kAsync, "app pool chatId:text toolName:text toolUseId:text reason:opt_text"},
      {"set_permission_mode", kSync, "app chatId:text mode:text"},
      {"set_agent_model", kSync, "app chatId:text model:text"},
      {"interrupt_agent", kSync, "app chatId:text"},
      {"run_agent_stream", kAsync,
       "app pool chatId:text message:text model:opt_text permissionMode:opt_text "
       "workspaceDir:opt_text images:opt_list"},
      {"send_message", kAsync,
       "app pool chatId:text content:text images:opt_list modelPrefs:opt_ModelPrefs model:opt_text "
       "mode:opt_text quest:opt_QuestOptions posterType:opt_text imageType:opt_text "
       "imageModel:opt_text musicSubMode:opt_text musicModel:opt_text"},
      {"fork_session", kAsync, "pool sessionId:text"},
      {"resume_session", kAsync, "pool sessionId:text"},
      {"list_sessions", kRead, "pool workspaceDir:opt_text"},
      {"web_search", kAsync, "query:text maxResults:opt_u64"},
      {"image_search_cmd", kAsync, "query:text count:opt_u64"},
      {"force_reflect", kSync, "app pool agentId:text workspace:text"},
      {"get_knowledge_status", kAsync, "workspace:text"},
      {"read_knowledge_wiki", kAsync, "workspace:text"},
      {"list_knowledge_cards", kAsync, "workspace:text"},
      {"generate_knowledge", kAsync, "app pool state(KnowledgeState) workspace:text"},
      {"list_reflections", kAsync, "app agentId:text workspace:text"},
      {"create_agent", kAsync, "app pool name:text description:opt_text avatar:opt_text"},
      {"update_agent", kAsync,
       "pool id:text name:opt_text description:opt_text avatar:opt_text systemPrompt:opt_text "
       "stylePreset:opt_text stylePrompt:opt_text defaultModel:opt_text memoryEnabled:opt_bool "
       "autoReflect:opt_bool"},
      {"delete_agent", kAsync, "app pool id:text"},
      {"list_agents", kRead, "pool"},
      {"list_awareness_files", kAsync, "app pool agentId:text"},
      {"read_awareness_file", kAsync, "app pool agentId:text file:text"},
      {"save_awareness_file", kAsync, "app pool agentId:text file:text content:text"},
      {"reset_awareness_file", kAsync, "app pool agentId:text file:text"},
      {"read_voice_memory", kAsync, "app pool agentId:text"},
      {"write_voice_memory", kAsync, "app pool agentId:text content:text"},
      {"read_user_profile", kAsync, "app"},
      {"write_user_profile", kAsync, "app content:text"},
      {"read_mid_memory", kAsync, "app pool agentId:text workspace:text"},
      {"write_mid_memory", kAsync, "app pool agentId:text workspace:text content:text"},
      {"clear_awareness_memory", kAsync, "app pool agentId:text"},
      {"export_awareness", kAsync, "app pool agentId:text targetDir:text"},
      {"import_awareness", kAsync, "app pool agentId:text zipPath:text"},
      {"rebuild_awareness_index", kAsync, "app pool agentId:text"},
      {"get_awareness_index", kAsync, "app pool agentId:text"},
      {"get_awareness_stats", kAsync, "app pool agentId:text"},
      {"get_awareness_activity", kAsync, "app pool agentId:text workspace:text"},
      {"open_awareness_dir", kAsync, "app pool agentId:text"},
      {"list_daily_logs", kAsync, "workspace:text"},
      {"bind_workspace", kAsync, "app pool workspace:text"},
      {"memory_search_cmd", kAsync, "query:text workspaceDir:text limit:opt_u32"},
      {"memory_get_cmd", kAsync, "file:text startLine:opt_u32 endLine:opt_u32"},
      {"list_scheduled_tasks", kRead, "pool"},
      {"create_scheduled_task", kAsync, "pool scheduler name:text schedule:json payload:json"},
      {"update_scheduled_task", kAsync,
       "pool scheduler id:text name:text schedule:json payload:json"},
      {"toggle_scheduled_task", kAsync, "pool scheduler id:text enabled:bool"},
      {"delete_scheduled_task", kAsync, "pool scheduler id:text"},
      {"run_scheduled_task_now", kAsync, "app pool scheduler id:text"},
      {"list_skills", kAsync, "app"},
      {"toggle_skill", kAsync, "app id:text enabled:bool"},
      {"install_skill", kAsync, "url:text"},
      {"mcp_market_list", kAsync, "pool"},
      {"mcp_install", kAsync, "manager pool id:text"},
      {"mcp_disconnect_server", kAsync, "manager pool id:text"},
      {"mcp_list_servers", kAsync, "manager"},
      {"mcp_get_tools", kAsync, "manager serverId:text"},
      {"get_md_editor_target", kSync, "state(MdEditorState)"},
      {"get_artifact_viewer_path", kSync, "state(ArtifactViewerState)"},
      {"reveal_in_folder", kSync, "opener path:text"},
      {"open_with_system", kSync, "opener path:text"},
      {"open_artifact_window", kAsync, "app state(ArtifactViewerState) filePath:text"},
      {"open_md_editor", kAsync,
       "app state(MdEditorState) path:text title:text saveKind:text agentId:opt_text "
       "workspace:opt_text"},
      {"read_md_editor_content", kAsync, "app pool state(MdEditorState)"},
      {"save_md_document", kAsync,
       "app pool state(MdEditorState) content:text target:opt_MdEditorTarget"},
      {"read_file_content", kRead, "path:text"},
      {"write_file_content", kAsync, "path:text content:text"},
      {"read_file_base64", kRead, "path:text"},
      {"list_directory", kRead, "path:text"},
      {"workspace_status", kRead, "path:text"},
      {"get_file_size", kRead, "path:text"},
      {"create_zip", kAsync, "app sourceDir:text outputPath:text"},
      {"extract_zip", kAsync, "app zipPath:text outputDir:text"},
      {"execute_command_streaming", kAsync,
       "app sessionId:text command:text cwd:opt_text timeoutSecs:opt_u64"},
      {"pty_create", kAsync, "app ptySessions id:text cwd:opt_text cols:u16 rows:u16"},
      {"pty_write", kAsync, "ptySessions id:text data:text"},
      {"pty_resize", kAsync, "ptySessions id:text cols:u16 rows:u16"},
      {"pty_kill", kAsync, "ptySessions id:text"},
  };
  auto specs = by_name();
  std::set<std::string> pinned;
  for (const Row& row : rows) {
    EXPECT_TRUE(pinned.insert(row.name).second) << row.name << " is pinned twice";
    auto found = specs.find(row.name);
    ASSERT_NE(found, specs.end()) << row.name;
    EXPECT_EQ(found->second->mode, row.mode) << row.name;
    EXPECT_EQ(describe(*found->second), row.params) << row.name;
  }
  for (const auto& [name, spec] : specs)
    EXPECT_TRUE(pinned.count(name)) << name << " is not pinned";
}

}  // namespace
}  // namespace quenlow::app
