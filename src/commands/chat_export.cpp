/*
 * Writes one chat to a Markdown file. The chat is looked up first, then its messages are read and
 * the whole document is built in memory, and only then is the target opened. An unknown chat
 * therefore fails before an existing file at that path is truncated.
 */
#include "commands/chat_export.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "commands/chat.h"
#include "commands/chat_parts.h"
#include "commands/command_error.h"
#include "db/pool.h"
#include "db/queries.h"
#include "support/file/write_all.h"
#include "support/time/local_format.h"

namespace quenlow::commands::chat {
namespace {

std::string_view heading(std::string_view role) {
  if (role == "user") return "## 我";
  if (role == "assistant") return "## AI";
  return "### 工具";
}

// Creates or truncates the file, writes every byte and closes it; the system's error text on
// failure (a partly written file stays).
void write_file(const std::string& path, std::string_view document) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) throw CommandError(std::strerror(errno));
  // The error number is kept in its own variable, because the close that follows may change errno.
  if (const int error = file::write_all(fd, document)) {
    ::close(fd);
    throw CommandError(std::strerror(error));
  }
  // A delayed write error may show up only at close, so its result counts as part of the write.
  if (::close(fd) != 0) throw CommandError(std::strerror(errno));
}

}  // namespace

std::string render_chat_markdown(std::string_view title, std::span<const db::Message> messages,
                                 std::string_view export_time) {
  std::string out;
  out.append("# ").append(title).append("\n\n> 导出时间：").append(export_time).append("\n\n");
  for (const db::Message& message : messages) {
    PartsText body = parts_text(message.parts);
    // A message with neither text nor image gets no heading at all; one with only an image gets a
    // placeholder, so its turn still shows.
    if (body.text.empty()) {
      if (!body.has_image) continue;
      body.text = "（图片消息）";
    }
    out.append(heading(message.role)).append("\n\n").append(body.text).append("\n\n");
  }
  return out;
}

void export_chat(db::Pool& pool, const ExportChatArgs& args) {
  std::optional<db::Chat> chat;
  for (db::Chat& candidate : db::queries::list_chats(pool)) {
    if (candidate.id == args.id) {
      chat = std::move(candidate);
      break;
    }
  }
  if (!chat) throw CommandError(kChatNotFound);
  const std::vector<db::Message> messages = db::queries::get_messages(pool, chat->id);
  write_file(args.path, render_chat_markdown(chat->title, messages, timefmt::local_datetime()));
}

}  // namespace quenlow::commands::chat
