// The chat commands: the chat rows, their context, to-dos, references, artifacts and plan.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/app.h"
#include "core/command_spec.h"
#include "db/pool.h"
#include "records/command_results.h"
#include "support/json/record.h"
#include "support/json/value.h"

namespace quenlow::commands::chat {

struct CreateChatArgs {
  std::string model;
  std::optional<std::string> work_dir;
  std::optional<std::string> agent_id;

  static constexpr auto json_record() {
    return json::record("CreateChatArgs", json::field("model", &CreateChatArgs::model),
                        json::field("workDir", &CreateChatArgs::work_dir),
                        json::field("agentId", &CreateChatArgs::agent_id));
  }
};

// The chat row a command reads or removes.
struct ChatRowArgs {
  std::string id;

  static constexpr auto json_record() {
    return json::record("ChatRowArgs", json::field("id", &ChatRowArgs::id));
  }
};

struct RenameChatArgs {
  std::string id;
  std::string title;

  static constexpr auto json_record() {
    return json::record("RenameChatArgs", json::field("id", &RenameChatArgs::id),
                        json::field("title", &RenameChatArgs::title));
  }
};

struct SetChatPinnedArgs {
  std::string id;
  bool pinned = false;

  static constexpr auto json_record() {
    return json::record("SetChatPinnedArgs", json::field("id", &SetChatPinnedArgs::id),
                        json::field("pinned", &SetChatPinnedArgs::pinned));
  }
};

struct SetChatArchivedArgs {
  std::string id;
  bool archived = false;

  static constexpr auto json_record() {
    return json::record("SetChatArchivedArgs", json::field("id", &SetChatArchivedArgs::id),
                        json::field("archived", &SetChatArchivedArgs::archived));
  }
};

struct SetChatGroupArgs {
  std::string id;
  std::optional<std::string> group_name;

  static constexpr auto json_record() {
    return json::record("SetChatGroupArgs", json::field("id", &SetChatGroupArgs::id),
                        json::field("groupName", &SetChatGroupArgs::group_name));
  }
};

struct SetChatAgentArgs {
  std::string id;
  std::string agent_id;

  static constexpr auto json_record() {
    return json::record("SetChatAgentArgs", json::field("id", &SetChatAgentArgs::id),
                        json::field("agentId", &SetChatAgentArgs::agent_id));
  }
};

struct SetChatWorkDirArgs {
  std::string id;
  std::string dir;

  static constexpr auto json_record() {
    return json::record("SetChatWorkDirArgs", json::field("id", &SetChatWorkDirArgs::id),
                        json::field("dir", &SetChatWorkDirArgs::dir));
  }
};

// The chat and the Markdown file to write.
struct ExportChatArgs {
  std::string id;
  std::string path;

  static constexpr auto json_record() {
    return json::record("ExportChatArgs", json::field("id", &ExportChatArgs::id),
                        json::field("path", &ExportChatArgs::path));
  }
};

struct ContextUsageArgs {
  std::string chat_id;
  std::optional<std::uint64_t> context_tokens;

  static constexpr auto json_record() {
    return json::record("ContextUsageArgs", json::field("chatId", &ContextUsageArgs::chat_id),
                        json::field("contextTokens", &ContextUsageArgs::context_tokens));
  }
};

struct CompactContextArgs {
  std::string chat_id;
  std::optional<std::string> model;
  std::optional<std::uint64_t> context_tokens;

  static constexpr auto json_record() {
    return json::record("CompactContextArgs", json::field("chatId", &CompactContextArgs::chat_id),
                        json::field("model", &CompactContextArgs::model),
                        json::field("contextTokens", &CompactContextArgs::context_tokens));
  }
};

// The chat whose state a command reads or changes.
struct ChatIdArgs {
  std::string chat_id;

  static constexpr auto json_record() {
    return json::record("ChatIdArgs", json::field("chatId", &ChatIdArgs::chat_id));
  }
};

struct ConfirmPlanArgs {
  std::string chat_id;
  std::optional<std::string> model;

  static constexpr auto json_record() {
    return json::record("ConfirmPlanArgs", json::field("chatId", &ConfirmPlanArgs::chat_id),
                        json::field("model", &ConfirmPlanArgs::model));
  }
};

// One category of the estimated context.
struct ContextCategory {
  std::string name;
  std::uint64_t tokens = 0;
  std::string color;

  static constexpr auto json_record() {
    return json::record("ContextCategory", json::field("name", &ContextCategory::name),
                        json::field("tokens", &ContextCategory::tokens),
                        json::field("color", &ContextCategory::color));
  }
};

// The answer of get_context_usage.
struct ContextUsage {
  std::string chat_id;
  std::uint64_t total_tokens = 0;
  std::uint64_t window_tokens = 0;
  double percent = 0;
  std::uint64_t message_count = 0;
  std::uint64_t image_count = 0;
  bool summary_exists = false;
  std::vector<ContextCategory> categories;

  static constexpr auto json_record() {
    return json::record("ContextUsage", json::field("chat_id", &ContextUsage::chat_id),
                        json::field("total_tokens", &ContextUsage::total_tokens),
                        json::field("window_tokens", &ContextUsage::window_tokens),
                        json::field("percent", &ContextUsage::percent),
                        json::field("message_count", &ContextUsage::message_count),
                        json::field("image_count", &ContextUsage::image_count),
                        json::field("summary_exists", &ContextUsage::summary_exists),
                        json::field("categories", &ContextUsage::categories));
  }
};

// One to-do item of a chat.
struct TodoItem {
  std::string id;
  std::string content;
  std::string status;
  std::vector<std::string> depends_on;

  static constexpr auto json_record() {
    return json::record(
        "TodoItem", json::field("id", &TodoItem::id), json::field("content", &TodoItem::content),
        json::field("status", &TodoItem::status), json::field("depends_on", &TodoItem::depends_on));
  }
};

// The answer of get_todos, items in insertion order.
struct TodoList {
  std::string chat_id;
  std::vector<TodoItem> todos;

  static constexpr auto json_record() {
    return json::record("TodoList", json::field("chat_id", &TodoList::chat_id),
                        json::field("todos", &TodoList::todos));
  }
};

// The answer of get_agent_refs, newest first.
struct AgentRefList {
  std::string chat_id;
  std::vector<records::AgentRefItem> refs;

  static constexpr auto json_record() {
    return json::record("AgentRefList", json::field("chat_id", &AgentRefList::chat_id),
                        json::field("refs", &AgentRefList::refs));
  }
};

// The answer of get_artifacts, newest first.
struct ArtifactList {
  std::string chat_id;
  std::vector<records::ArtifactItem> artifacts;

  static constexpr auto json_record() {
    return json::record("ArtifactList", json::field("chat_id", &ArtifactList::chat_id),
                        json::field("artifacts", &ArtifactList::artifacts));
  }
};

// The answer of get_quest_state; `plan` is the stored plan parsed, null when none.
struct QuestState {
  std::string chat_id;
  std::string workspace_mode;
  std::string team_mode;
  bool spec_enabled = false;
  bool goal_enabled = false;
  std::optional<std::string> goal_objective;
  std::string plan_status;
  json::Value plan;

  static constexpr auto json_record() {
    return json::record("QuestState", json::field("chat_id", &QuestState::chat_id),
                        json::field("workspace_mode", &QuestState::workspace_mode),
                        json::field("team_mode", &QuestState::team_mode),
                        json::field("spec_enabled", &QuestState::spec_enabled),
                        json::field("goal_enabled", &QuestState::goal_enabled),
                        json::field("goal_objective", &QuestState::goal_objective),
                        json::field("plan_status", &QuestState::plan_status),
                        json::field("plan", &QuestState::plan));
  }
};

// Drops the chat's stored plan, sets its plan status "rejected" and sends agent:quest_plan
// {"chat_id", "status": "rejected"}; a running loop is neither asked nor stopped. Throws the
// database error's text unchanged (nothing is sent then).
void reject_plan(core::App& app, db::Pool& pool, const ChatIdArgs& args);

// The area's rows.
std::span<const core::CommandSpec> command_table();

}  // namespace quenlow::commands::chat
