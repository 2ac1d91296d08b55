// The statements on chats, messages, agents, settings, artifacts, agent references and the
// semantic index that more than one part of the back end runs. Each takes a pool (a connection
// is taken for the call) or a held connection, binds `$N` by name, keeps no state, writes no
// log line and never retries; a failure throws db::Error with the SQLite layer's text. Any
// thread.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "db/agent.h"
#include "db/chat.h"
#include "db/message.h"
#include "db/pool.h"
#include "db/side_rows.h"
#include "support/json/written.h"

namespace quenlow::db::queries {

// The agent columns, in the order of `Agent`.
inline constexpr std::string_view kAgentColumns =
    "id, name, description, avatar, system_prompt, style_preset, style_prompt, memory_enabled, "
    "auto_reflect, default_model, is_builtin, created_at, updated_at";

// The id of the built-in agent, the agent of chats created without one.
inline constexpr std::string_view kBuiltinAgentId = "builtin-xiaoq";

// Every chat, pinned first, then the most recently updated first; list_chats_written as the JSON
// list of those records, written straight from the rows.
std::vector<Chat> list_chats(ConnectionRef db);
json::Written<std::vector<Chat>> list_chats_written(ConnectionRef db);
// Inserts a chat titled "新对话" (agent `builtin-xiaoq` when `agent_id` is none or empty) and
// reads it back; a missing read-back fails with row_not_found().
Chat create_chat(ConnectionRef db, const std::optional<std::string>& model,
                 const std::optional<std::string>& agent_id,
                 const std::optional<std::string>& work_dir);
std::optional<Chat> get_chat(ConnectionRef db, std::string_view chat_id);
// Sets the title and `updated_at`; false when no chat has the id.
bool update_chat_title(ConnectionRef db, std::string_view chat_id, std::string_view title);
// Sets the title and `updated_at` only while the title is still `expected`; true when it did.
bool replace_chat_title(ConnectionRef db, std::string_view chat_id, std::string_view expected,
                        std::string_view title);
// Sets `plan_json` (NULL for none) and `plan_status`; `updated_at` stays.
void update_chat_plan(ConnectionRef db, std::string_view chat_id,
                      const std::optional<std::string>& plan_json, std::string_view plan_status);
// Sets `agent_id`; false when no chat has the id.
bool set_chat_agent(ConnectionRef db, std::string_view chat_id, std::string_view agent_id);
// Sets `work_dir` (an empty one is stored as empty text, not NULL); false when no chat has the
// id.
bool set_chat_work_dir(ConnectionRef db, std::string_view chat_id, std::string_view work_dir);
// The most recently updated chat that is not archived and has no message; none when every chat
// has one.
std::optional<Chat> find_empty_chat(ConnectionRef db);
// Sets `group_name` (NULL for none); `updated_at` stays; false when no chat has the id.
bool set_chat_group(ConnectionRef db, std::string_view chat_id,
                    const std::optional<std::string>& group_name);
// Stores the modes a message was sent with, and `updated_at`.
void set_chat_quest_options(ConnectionRef db, std::string_view chat_id,
                            std::string_view workspace_mode, std::string_view team_mode,
                            bool spec_enabled, bool goal_enabled);
// Sets `goal_objective`; `updated_at` stays.
void set_chat_goal_objective(ConnectionRef db, std::string_view chat_id,
                             std::string_view objective);

// A chat's messages in `sequence` order.
std::vector<Message> get_messages(ConnectionRef db, std::string_view chat_id);
// Which of a chat's messages a read takes: those whose sequence is below `before_sequence` (all
// when none), and of those the last `limit` (all when none); always in ascending sequence.
struct MessageRange {
  std::optional<std::int64_t> before_sequence;
  std::optional<std::int64_t> limit;
};
// The chat's messages in `range` as the JSON list of those records, written straight from the
// rows.
json::Written<std::vector<Message>> messages_written(ConnectionRef db, std::string_view chat_id,
                                                     const MessageRange& range = {});

struct NewMessage {
  std::string message_id{};
  std::string chat_id{};
  std::optional<std::string> sub_chat_id{};
  std::int32_t sequence = 0;
  std::string role{};
  std::string parts = "[]";
  std::optional<std::string> metadata{};  // none is stored as NULL, not the column default
  std::optional<std::string> searchable_text{};
};
// Fails on a stored `message_id` (UNIQUE) or an unknown chat (foreign key).
void insert_message(ConnectionRef db, const NewMessage& message);
// Inserts the message after the chat's last one and answers its sequence: one more than the
// largest stored (0 for the chat's first), allocated by the one INSERT, so concurrent writers
// of a chat never share a sequence. `message.sequence` is not used. Fails as insert_message.
std::int32_t insert_message_at_end(ConnectionRef db, const NewMessage& message);
// Replaces the `parts` text of the message and sets its `updated_at`.
void update_message_parts(ConnectionRef db, std::string_view message_id, std::string_view parts);

// The value of `key` (a NULL value reads as ""), or none when the key was never written.
std::optional<std::string> get_setting(ConnectionRef db, std::string_view key);
// Inserts or overwrites `key`.
void set_setting(ConnectionRef db, std::string_view key, std::string_view value);

// The built-in agent first, then the others, oldest first.
std::vector<Agent> list_agents(ConnectionRef db);
std::optional<Agent> get_agent(ConnectionRef db, std::string_view agent_id);
// Stores every editable field of `agent` by its id; `is_builtin` and `created_at` stay.
void update_agent(ConnectionRef db, const Agent& agent);

// A chat's artifacts, newest first (equal times by id, descending).
std::vector<Artifact> list_artifacts(ConnectionRef db, std::string_view chat_id);
// A chat's references, newest first (equal times by name, ascending).
std::vector<AgentRef> list_agent_refs(ConnectionRef db, std::string_view chat_id);
// Adds the reference unless the chat already has it; one statement, so concurrent calls leave
// one row. Fails on an unknown chat (foreign key).
void add_agent_ref(ConnectionRef db, std::string_view chat_id, std::string_view kind,
                   std::string_view name);

void delete_semantic_chunks(ConnectionRef db, std::string_view file_path);
// `size` is the file's byte count at indexing; none stores NULL.
void insert_semantic_chunk(ConnectionRef db, std::string_view file_path, std::int64_t chunk_index,
                           std::string_view content, std::span<const std::uint8_t> vector,
                           std::string_view mtime, std::optional<std::int64_t> size = std::nullopt);

}  // namespace quenlow::db::queries
