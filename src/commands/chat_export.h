// The Markdown document of a chat's conversation, as export_chat writes it.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "db/message.h"

namespace quenlow::commands::chat {

// The header ("# {title}", then "> 导出时间：" and `export_time`), then one section
// per message that has text or an image: "## 我" (role "user"), "## AI" ("assistant") or
// "### 工具" (any other role), an empty line, the text (or "（图片消息）"), an empty line. Lines
// end in "\n". Pure.
std::string render_chat_markdown(std::string_view title, std::span<const db::Message> messages,
                                 std::string_view export_time);

}  // namespace quenlow::commands::chat
