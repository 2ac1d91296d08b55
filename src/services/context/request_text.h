// The request text of a turn: the user's message with its mentions expanded into directives
// for the mentioned tools and skills, the contents of the mentioned files and the listings of
// the mentioned folders, followed by the message without its markers.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "services/context/mention.h"

namespace quenlow::services::context {

// How much of a mentioned file reaches the model.
inline constexpr std::size_t kSelectedFileBytes = 50000;

// The names of the Tool mentions, in order.
std::vector<std::string> tool_mentions(const std::vector<Mention>& mentions);
// The names of the Skill mentions, in order.
std::vector<std::string> skill_mentions(const std::vector<Mention>& mentions);
// "Use the {} tool for this request." per name.
std::vector<std::string> tool_directives(const std::vector<std::string>& names);
// "This request must be fulfilled using the \"{}\" skill. …" per name.
std::vector<std::string> skill_directives(const std::vector<std::string>& names);

// The <user-selected-file> block of the file at `path` as written (not joined with any
// folder): its first kSelectedFileBytes bytes, cut on a character boundary. Empty when it is
// not a regular file, cannot be read or is not UTF-8. Never blocks on a FIFO. Blocking I/O.
std::string file_block(const std::string& path);
// The names in the folder at `path`, one level, folders with "/" (links are not folders),
// sorted by bytes and joined by "\n"; none when the listing cannot start. An error while
// listing keeps the names read so far. Blocking I/O.
std::optional<std::string> folder_listing(const std::filesystem::path& path);
// The <user-selected-folder> block of the folder at `path`; empty when it cannot be listed.
std::string folder_block(const std::string& path);

// Receives the "run_agent_loop mentions=…" and "… enriched prompt built" trace lines.
using RequestTrace = std::function<void(std::string_view line)>;

// The request text of `message`: tool directives, skill directives, then the file and folder
// blocks in mention order, then the message without its markers. Never fails; unreadable files
// and folders contribute nothing. Blocking I/O on the caller's thread.
std::string build_request_text(std::string_view message, const RequestTrace& trace);

}  // namespace quenlow::services::context
