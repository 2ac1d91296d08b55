/*
 * Saves a chat as one JSON file in its workspace folder. mirror_chat_to_workspace picks the folder
 * with copy_folder, loads the stored messages, builds the record with chat_mirror and replaces the
 * file. Exceptions from these steps are swallowed, so a caller cannot tell a written copy from a
 * skipped one.
 */
#include "services/workspace/conversation_copy.h"

#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "db/bound_workspace.h"
#include "db/chat.h"
#include "db/pool.h"
#include "db/queries.h"
#include "records/mirror.h"
#include "services/agent_files/awareness_files.h"
#include "services/agent_files/folder_handle.h"

namespace quenlow::services::workspace {
namespace {

// The chat's own folder, else the bound one; none when the chat has none or opts out.
std::optional<std::filesystem::path> copy_folder(const db::Pool& pool, const db::Chat& chat) {
  std::optional<std::string> folder = chat.work_dir;
  // Only an absent work_dir falls back to the bound workspace. One that is set but empty stays
  // empty and ends at the next check.
  if (!folder) folder = db::queries::bound_workspace(pool);
  if (!folder || folder->empty()) return std::nullopt;
  std::error_code error;
  if (!std::filesystem::is_directory(*folder, error)) return std::nullopt;
  return std::filesystem::path(*folder);
}

records::ChatMirror chat_mirror(const db::Chat& chat, const std::vector<db::Message>& rows) {
  // The values are matched to the record's members by position, so their order here must follow
  // its declaration.
  records::ChatMirror mirror{
      chat.id,        chat.title,   chat.model,      chat.agent_id,   chat.workspace_mode,
      chat.team_mode, chat.task_id, chat.created_at, chat.updated_at, {}};
  mirror.messages.reserve(rows.size());
  for (const db::Message& row : rows) {
    mirror.messages.push_back(
        {row.message_id, row.sequence, row.role, row.parts, row.metadata, row.searchable_text});
  }
  return mirror;
}

}  // namespace

void mirror_chat_to_workspace(const db::Pool& pool, const db::Chat& chat) {
  if (!agent_files::is_plain_component(chat.id)) return;
  try {
    const std::optional<std::filesystem::path> folder = copy_folder(pool, chat);
    if (!folder) return;
    const std::vector<db::Message> rows = db::queries::get_messages(pool, chat.id);
    if (rows.empty()) return;
    // The text is complete before any folder is opened or created, so a failure to build it leaves
    // the disk untouched.
    const std::string text = chat_mirror(chat, rows).serialize();
    agent_files::FolderHandle::open(*folder)
        .child(".quenlow", true)
        .child("conversations", true)
        .replace_file(chat.id + ".json", text);
  } catch (const std::exception&) {
    // Silent: an earlier copy stays as it was.
  }
}

}  // namespace quenlow::services::workspace
