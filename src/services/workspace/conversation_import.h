// Bringing back the chats whose conversation copies lie in a workspace's
// `.quenlow/conversations` folder.
#pragma once

#include <cstddef>
#include <filesystem>

namespace quenlow::db {
class Pool;
}

namespace quenlow::services::workspace {

// Imports each copy ({chat id}.json, a ChatMirror) whose chat the database does not have, in
// listing order, each chat with its messages in one transaction; answers the number imported
// and logs "imported {n} chat mirrors from {ws}" when it is above 0. Skipped: names without
// the exact extension "json", unreadable or unparsable copies, copies without messages, chat ids
// that are stored already (also by an earlier copy of this run) or that are not one plain path
// component. The chat gets mode 'agent' and the copy's agent (`builtin-xiaoq` when blank or not
// one plain component); a message that cannot be inserted is left out. A folder that cannot be
// listed imports nothing. Throws db::Error when the chats cannot be listed or a chat cannot be
// inserted; chats imported before stay.
std::size_t import_conversations(const db::Pool& pool, const std::filesystem::path& workspace);

}  // namespace quenlow::services::workspace
