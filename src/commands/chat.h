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
#include "db/chat.h"
#include "db/message.h"
#include "db/pool.h"
#include "records/command_results.h"
#include "services/context/compaction_result.h"
#include "support/json/record.h"
#include "support/json/value.h"
#include "support/json/written.h"

namespace quenlow::db {
class Pool;
}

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

// Which of a chat's messages to read: all of them, or only those below `beforeSequence`, and of
// those only the last `limit` (a page of a long chat, read from its end).
struct GetChatMessagesArgs {
  std::string id;
  std::optional<std::uint32_t> limit;
  std::optional<std::int64_t> before_sequence;

  static constexpr auto json_record() {
    return json::record("GetChatMessagesArgs", json::field("id", &GetChatMessagesArgs::id),
                        json::field("limit", &GetChatMessagesArgs::limit),
                        json::field("beforeSequence", &GetChatMessagesArgs::before_sequence));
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

// One share of the estimated context: system overhead, summary, messages or images.
struct ContextUsageItem {
  std::string name;
  std::uint64_t tokens = 0;
  std::string color;  // "#" and six upper-case hexadecimal digits

  static constexpr auto json_record() {
    return json::record("ContextUsageItem", json::field("name", &ContextUsageItem::name),
                        json::field("tokens", &ContextUsageItem::tokens),
                        json::field("color", &ContextUsageItem::color));
  }
};

// The answer of get_context_usage.
struct ContextUsageReport {
  std::string chat_id;
  std::uint64_t total_tokens = 0;
  std::uint64_t window_tokens = 0;
  double percent = 0;
  std::uint64_t message_count = 0;
  std::uint64_t image_count = 0;
  bool summary_exists = false;
  std::vector<ContextUsageItem> categories;

  static constexpr auto json_record() {
    return json::record("ContextUsageReport", json::field("chat_id", &ContextUsageReport::chat_id),
                        json::field("total_tokens", &ContextUsageReport::total_tokens),
                        json::field("window_tokens", &ContextUsageReport::window_tokens),
                        json::field("percent", &ContextUsageReport::percent),
                        json::field("message_count", &ContextUsageReport::message_count),
                        json::field("image_count", &ContextUsageReport::image_count),
                        json::field("summary_exists", &ContextUsageReport::summary_exists),
                        json::field("categories", &ContextUsageReport::categories));
  }
};

// One to-do item of a chat; keys in byte order. `depends_on` is the stored list parsed, any
// JSON value ([] when the text is not JSON).
struct TodoItem {
  std::string content;
  json::Value depends_on;
  std::string id;
  std::string status;

  static constexpr auto json_record() {
    return json::record("TodoItem", json::field("content", &TodoItem::content),
                        json::field("depends_on", &TodoItem::depends_on),
                        json::field("id", &TodoItem::id), json::field("status", &TodoItem::status));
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

// The answer of get_artifacts, newest first; keys in byte order.
struct ArtifactList {
  std::vector<records::ArtifactItem> artifacts;
  std::string chat_id;

  static constexpr auto json_record() {
    return json::record("ArtifactList", json::field("artifacts", &ArtifactList::artifacts),
                        json::field("chat_id", &ArtifactList::chat_id));
  }
};

// The answer of get_quest_state; `plan` is the text of the stored plan, none when there is no
// readable one.
struct QuestState {
  std::string chat_id;
  std::string workspace_mode;
  std::string team_mode;
  bool spec_enabled = false;
  bool goal_enabled = false;
  std::optional<std::string> goal_objective;
  std::string plan_status;
  std::optional<std::string> plan;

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

// --- The chat rows (chat_rows.cpp). None of them logs, emits or looks at a running loop.
// rename_chat and delete_chat refuse an unknown id with "对话不存在"; the setters do not check
// how many rows they changed, so there an unknown id answers as if it had worked.

// Hands back the newest chat that is not archived and has no message (its folder and agent
// replaced when given), else inserts a new one.
db::Chat create_chat(db::Pool& pool, const CreateChatArgs& args);
// Every chat, archived ones too, pinned first, then the most recently updated.
json::Written<std::vector<db::Chat>> list_chats(db::Pool& pool);
// The chat's messages by ascending sequence, exactly as stored: every one, or the page the
// arguments name. A `limit` of 0 is refused as an argument error.
json::Written<std::vector<db::Message>> get_chat_messages(db::Pool& pool,
                                                          const GetChatMessagesArgs& args);
// Sets the title and `updated_at`; "对话不存在" when no chat has the id.
void rename_chat(db::Pool& pool, const RenameChatArgs& args);
// Removes the chat and, through the schema's cascades, its messages, sessions, sub-chats,
// to-dos, artifacts and references; its tool permissions and scheduled tasks stay. "对话不存在"
// when no chat has the id.
void delete_chat(db::Pool& pool, const ChatRowArgs& args);
// `updated_at` stays.
void set_chat_pinned(db::Pool& pool, const SetChatPinnedArgs& args);
// Archives or restores the chat and sets `updated_at`.
void set_chat_archived(db::Pool& pool, const SetChatArchivedArgs& args);
// An absent, empty or white-space name is stored as no group; any other name as given.
void set_chat_group(db::Pool& pool, const SetChatGroupArgs& args);
void set_chat_agent(db::Pool& pool, const SetChatAgentArgs& args);
void set_chat_work_dir(db::Pool& pool, const SetChatWorkDirArgs& args);

// --- Export (chat_export.cpp).

// Writes the chat's conversation as Markdown to `path` (created or truncated, no folder made).
// "对话不存在" for an unknown chat, before the file is touched.
void export_chat(db::Pool& pool, const ExportChatArgs& args);

// --- Context (chat_context.cpp).

// The estimated size of the chat's next request and its shares. "对话不存在" for an unknown
// chat.
ContextUsageReport get_context_usage(db::Pool& pool, const ContextUsageArgs& args);
// A manual compaction with the given model (else the setting default_model, else
// "deepseek-v4-flash") and window (absent or 0: 256000).
services::context::CompactionResult compact_context(core::App& app, db::Pool& pool,
                                                    const CompactContextArgs& args);

// --- Side state (chat_state.cpp). Read-only.

TodoList get_todos(db::Pool& pool, const ChatIdArgs& args);
AgentRefList get_agent_refs(db::Pool& pool, const ChatIdArgs& args);
// Relative paths are resolved against the chat's folder, else the bound workspace, else the
// current folder.
ArtifactList get_artifacts(db::Pool& pool, const ChatIdArgs& args);
// "对话不存在" for an unknown chat.
QuestState get_quest_state(db::Pool& pool, const ChatIdArgs& args);

// --- Plan (confirm_plan.cpp).

// Marks the stored plan confirmed, emits agent:quest_plan and runs the chat with the plan;
// answers when the run has ended. "对话不存在", "没有待确认的计划".
void confirm_plan(core::App& app, db::Pool& pool, const ConfirmPlanArgs& args);

// Drops the chat's stored plan, sets its plan status "rejected" and sends agent:quest_plan
// {"chat_id", "status": "rejected"}; a running loop is neither asked nor stopped. Throws the
// database error's text unchanged (nothing is sent then).
void reject_plan(core::App& app, db::Pool& pool, const ChatIdArgs& args);

// The area's rows.
std::span<const core::CommandSpec> command_table();

}  // namespace quenlow::commands::chat
