/*
 * Restores chats from the JSON copies in a workspace folder. import_conversations walks the
 * folder, filters each copy against the ids already known and hands the rest to import_chat, which
 * stores a chat in its own transaction. A copy that is unusable is skipped and the walk goes on,
 * but a database error on the chat itself ends the run.
 */
#include "services/workspace/conversation_import.h"

#include <optional>
#include <set>
#include <string>
#include <system_error>

#include "db/pool.h"
#include "db/queries.h"
#include "records/mirror.h"
#include "services/agent_files/awareness_files.h"
#include "services/agent_files/file_text.h"
#include "services/workspace/paths.h"
#include "support/log/logger.h"

namespace quenlow::services::workspace {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kImportLogTarget = "quenlow::services::workspace";

constexpr std::string_view kInsertChat =
    "INSERT INTO chats (id, title, mode, model, agent_id, workspace_mode, team_mode, task_id, "
    "created_at, updated_at)\n"
    "           VALUES ($1, $2, 'agent', $3, $4, $5, $6, $7, $8, $9)\n"
    "           ON CONFLICT(id) DO NOTHING";

std::optional<records::ChatMirror> read_copy(const fs::path& path) {
  const std::optional<std::string> text = agent_files::read_utf8_file(path);
  if (!text) return std::nullopt;
  try {
    return records::ChatMirror::deserialize(*text);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// An id that is plain but belongs to no stored agent is kept as it is; only a missing or unusable
// one becomes the built-in agent.
std::string chat_agent(const std::optional<std::string>& agent_id) {
  if (agent_id && agent_files::is_plain_component(*agent_id)) return *agent_id;
  return std::string(db::queries::kBuiltinAgentId);
}

// Inserts the chat and its messages in one transaction; false when the chat exists meanwhile.
bool import_chat(const db::Pool& pool, const records::ChatMirror& copy) {
  const db::Lease lease = pool.acquire();
  db::Transaction transaction(*lease);
  const std::int64_t inserted =
      lease->prepare(kInsertChat)
          .bind_all(copy.id, copy.title, copy.model, chat_agent(copy.agent_id),
                    copy.workspace_mode.value_or("chat"), copy.team_mode.value_or("agent"),
                    copy.task_id, copy.created_at, copy.updated_at)
          .run();
  // The insert does nothing when the id is taken, so zero rows means the chat was stored after the
  // list of known ids was read. Its messages must not be added to that chat.
  if (inserted == 0) return false;
  for (const records::MessageMirror& message : copy.messages) {
    try {
      db::queries::insert_message(
          *lease, {message.message_id, copy.id, std::nullopt, message.sequence, message.role,
                   message.parts, message.metadata, message.searchable_text});
    } catch (const db::Error&) {
      // A message id stored already: the chat comes without that message.
    }
  }
  transaction.commit();
  return true;
}

}  // namespace

std::size_t import_conversations(const db::Pool& pool, const fs::path& workspace) {
  std::error_code ec;
  // A missing folder is an error here too, so a workspace without conversations answers 0 before
  // the database is asked.
  fs::directory_iterator it(conversations_dir(workspace), ec);
  if (ec) return 0;
  std::set<std::string> known;
  for (db::Chat& chat : db::queries::list_chats(pool)) known.insert(std::move(chat.id));
  std::size_t count = 0;
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    const fs::path& path = it->path();
    if (path.extension() != ".json") continue;
    std::optional<records::ChatMirror> copy = read_copy(path);
    // The id comes from the JSON, not from the file name, so a renamed copy is still recognised. A
    // copy without messages is dropped before its id is noted, so a later file with the same id
    // can still be imported.
    if (!copy || copy->messages.empty() || known.count(copy->id) != 0) continue;
    // The id names the copy's file and the chat's folders: one plain component only.
    if (!agent_files::is_plain_component(copy->id)) continue;
    // Noted before the insert, so a second file with this id is skipped whatever import_chat
    // answers.
    known.insert(copy->id);
    if (import_chat(pool, *copy)) ++count;
  }
  if (count > 0) {
    log::logger(kImportLogTarget)
        ->info("imported {} chat mirrors from {}", count, workspace.string());
  }
  return count;
}

}  // namespace quenlow::services::workspace
