// Reading files that outside input names (mentions, awareness and skill files) without ever
// blocking on a FIFO, a device or a socket.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

namespace quenlow::services::context {

// The UTF-8 text of the regular file at `path` (links followed), streamed: at most `max_bytes`
// bytes are read, and a longer file is cut there, moved back to the nearest character
// boundary. None when the path is not a regular file, cannot be opened or read, or the text
// read is not valid UTF-8. Opening never waits for a writer. Blocking; any thread.
std::optional<std::string> read_regular_text(const std::filesystem::path& path,
                                             std::optional<std::size_t> max_bytes = std::nullopt);

}  // namespace quenlow::services::context
