/*
 * Decides after a run whether the chat's agent should reflect, and starts it. The checks go from
 * the agent's settings to the count of stored user messages and then to the state file in the
 * agent's memory folder; the first that does not hold ends the work silently. When all hold, the
 * new state is written before the reflection starts, which is what stops a repeated check from
 * starting it twice.
 */
#include "services/agent/run/reflection_trigger.h"

#include <cstdint>
#include <exception>
#include <optional>
#include <system_error>

#include "db/queries.h"
#include "records/reflection.h"
#include "services/agent_files/awareness_files.h"
#include "services/agent_files/folder_handle.h"
#include "services/agent_files/paths.h"
#include "services/agent_files/workspace_key.h"

namespace quenlow::services::agent {
namespace {

// Counts 4, 8 and 12 qualify; 5, 6 and 7 do not.
constexpr std::int64_t kReflectionEvery = 4;

std::int64_t user_message_count(const db::Pool& pool, const std::string& chat_id) {
  return db::ConnectionRef(pool)
      ->prepare("SELECT COUNT(*) FROM messages WHERE chat_id = $1 AND role = 'user'")
      .bind_all(chat_id)
      .fetch_one([](const db::Row& row) { return row.integer(0); });
}

// The agent whose memory the chat feeds, when it reflects automatically.
std::optional<std::string> reflecting_agent(const db::Pool& pool, const std::string& chat_id) {
  const std::optional<db::Chat> chat = db::queries::get_chat(pool, chat_id);
  if (!chat) return std::nullopt;
  std::string agent_id = chat->agent_id.value_or("");
  // A null id and an empty one both arrive here as an empty text and mean the built-in agent.
  if (agent_id.empty()) agent_id = db::queries::kBuiltinAgentId;
  // The id becomes part of the memory folder's path, so one with separators, such as "a/b", must
  // stop here.
  if (!agent_files::is_plain_component(agent_id)) return std::nullopt;
  const std::optional<db::Agent> agent = db::queries::get_agent(pool, agent_id);
  if (!agent || !agent->memory_enabled || !agent->auto_reflect) return std::nullopt;
  return agent_id;
}

std::optional<records::ReflectionState> read_state(const agent_files::FolderHandle& folder) {
  const std::optional<std::string> text = folder.read_regular_text(kReflectionStateFile);
  if (!text) return std::nullopt;
  try {
    return records::ReflectionState::deserialize(*text);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

void write_state(const std::filesystem::path& folder, const records::ReflectionState& state) {
  try {
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    // A folder that could not be created shows up here as an exception, which is why the error
    // code above is not read.
    agent_files::FolderHandle::open(folder).replace_file(kReflectionStateFile, state.serialize());
  } catch (const std::exception&) {
    // The reflection starts all the same.
  }
}

// Whether the state in `folder` already holds this count of this chat.
bool handled_already(const std::filesystem::path& folder, const records::ReflectionState& state) {
  try {
    const std::optional<records::ReflectionState> last =
        read_state(agent_files::FolderHandle::open(folder));
    // Chat and count must both match: after chat A was handled at 4, chat B reaching 4 still
    // starts its own reflection.
    return last && last->last_chat_id == state.last_chat_id && last->last_count == state.last_count;
  } catch (const std::exception&) {
    return false;  // no folder yet: no state
  }
}

}  // namespace

void maybe_trigger_reflection(const db::Pool& pool, const std::filesystem::path& data_dir,
                              const std::string& workspace, const std::string& chat_id,
                              const StartReflection& start) {
  // Calling an empty std::function would throw, and an empty data folder would make the state path
  // relative to the current directory.
  if (!start || data_dir.empty()) return;
  try {
    const std::optional<std::string> agent_id = reflecting_agent(pool, chat_id);
    if (!agent_id) return;
    const std::int64_t count = user_message_count(pool, chat_id);
    // Zero needs its own test because 0 % 4 is 0 as well.
    if (count == 0 || count % kReflectionEvery != 0) return;
    const std::filesystem::path folder =
        agent_files::agent_memory_path(data_dir, *agent_id, agent_files::workspace_key(workspace));
    const records::ReflectionState state{chat_id, count};
    if (handled_already(folder, state)) return;
    // Comes before the start, so a later check at the same count finds it handled. The result of
    // `start` is not read: the count stays handled either way.
    write_state(folder, state);
    start(*agent_id, workspace, chat_id);
  } catch (const std::exception&) {
    // Silent, as every other stop of the check.
  }
}

}  // namespace quenlow::services::agent
