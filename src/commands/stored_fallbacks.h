// Stored values the chat commands read with a fallback: a read the database refuses counts as no
// row, as their rules have it, and leaves a WARN line, so the fallback is never silent.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "db/chat.h"

namespace quenlow::db {
class Pool;
}

namespace quenlow::commands::chat {

// The setting `key`; none when absent or when the read fails.
std::optional<std::string> setting_or_none(db::Pool& pool, std::string_view key);

// The model a call runs with: `given` when not empty, else the setting default_model as stored
// (even empty), else "deepseek-v4-flash".
std::string model_or_default(db::Pool& pool, const std::optional<std::string>& given);

// The folder a run of `chat` works in: its own (an empty one meaning the current folder), else
// the bound workspace, else the current folder.
std::filesystem::path chat_folder(db::Pool& pool, const std::optional<db::Chat>& chat);

}  // namespace quenlow::commands::chat
