// The chat rows: create (reusing the empty chat), list, read, rename, pin, archive, group, bind
// to an agent or a folder, delete.
#include "commands/chat.h"
#include "commands/command_error.h"
#include "core/arguments.h"
#include "db/pool.h"
#include "db/queries.h"
#include "support/text/trim.h"

namespace quenlow::commands::chat {
namespace {

// What a command that changes one chat answers when its statement changed no row: the id names
// no chat.
void require_chat_changed(bool changed) {
  if (!changed) throw CommandError(kChatNotFound);
}

}  // namespace

db::Chat create_chat(db::Pool& pool, const CreateChatArgs& args) {
  std::optional<db::Chat> empty = db::queries::find_empty_chat(pool);
  if (!empty) return db::queries::create_chat(pool, args.model, args.agent_id, args.work_dir);
  // The model argument is not applied to a chat handed back.
  if (args.work_dir) db::queries::set_chat_work_dir(pool, empty->id, *args.work_dir);
  if (args.agent_id && !args.agent_id->empty()) {
    db::queries::set_chat_agent(pool, empty->id, *args.agent_id);
  }
  std::optional<db::Chat> chat = db::queries::get_chat(pool, empty->id);
  if (!chat) throw CommandError(kChatNotFound);  // deleted by another call meanwhile
  return std::move(*chat);
}

// The two long answers are written straight from their rows.
json::Written<std::vector<db::Chat>> list_chats(db::Pool& pool) {
  return db::queries::list_chats_written(pool);
}

json::Written<std::vector<db::Message>> get_chat_messages(db::Pool& pool,
                                                          const GetChatMessagesArgs& args) {
  if (args.limit == 0u) {
    core::refuse_argument("limit", "get_chat_messages",
                          "invalid value: integer `0`, expected a positive integer");
  }
  return db::queries::messages_written(
      pool, args.id, {.before_sequence = args.before_sequence, .limit = args.limit});
}

void rename_chat(db::Pool& pool, const RenameChatArgs& args) {
  require_chat_changed(db::queries::update_chat_title(pool, args.id, args.title));
}

void delete_chat(db::Pool& pool, const ChatRowArgs& args) {
  db::ConnectionRef db(pool);
  require_chat_changed(db->prepare("DELETE FROM chats WHERE id = $1").bind_all(args.id).run() > 0);
}

void set_chat_pinned(db::Pool& pool, const SetChatPinnedArgs& args) {
  db::ConnectionRef db(pool);
  require_chat_changed(db->prepare("UPDATE chats SET pinned = $1 WHERE id = $2")
                           .bind_all(args.pinned, args.id)
                           .run() > 0);
}

void set_chat_archived(db::Pool& pool, const SetChatArchivedArgs& args) {
  db::ConnectionRef db(pool);
  require_chat_changed(
      db->prepare("UPDATE chats SET archived = $1, updated_at = datetime('now') WHERE id = $2")
          .bind_all(args.archived, args.id)
          .run() > 0);
}

void set_chat_group(db::Pool& pool, const SetChatGroupArgs& args) {
  std::optional<std::string> group;
  if (args.group_name && !text::trim(*args.group_name).empty()) group = args.group_name;
  require_chat_changed(db::queries::set_chat_group(pool, args.id, group));
}

void set_chat_agent(db::Pool& pool, const SetChatAgentArgs& args) {
  require_chat_changed(db::queries::set_chat_agent(pool, args.id, args.agent_id));
}

void set_chat_work_dir(db::Pool& pool, const SetChatWorkDirArgs& args) {
  require_chat_changed(db::queries::set_chat_work_dir(pool, args.id, args.dir));
}

}  // namespace quenlow::commands::chat
