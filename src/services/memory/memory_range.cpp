/*
 * Resolves a path, accepts it only if it names a memory note, and returns the requested lines with
 * their numbers. Path and read failures become MemoryError, while a start past the end is an
 * ordinary answer.
 */
#include "services/memory/memory_range.h"

#include <fmt/format.h>

#include <filesystem>
#include <system_error>
#include <vector>

#include "services/agent_files/error.h"
#include "services/agent_files/file_text.h"
#include "services/memory/memory_files.h"
#include "support/text/lines.h"

namespace quenlow::services::memory {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kBeyondEnd = "[Line range is beyond file length]";

[[noreturn]] void fail_read(const std::string& detail) {
  throw MemoryError("Failed to read file: " + detail);
}

}  // namespace

std::string read_memory_range(std::string_view file, std::optional<std::uint32_t> start,
                              std::optional<std::uint32_t> end) {
  std::error_code ec;
  const fs::path absolute = fs::absolute(fs::path(file), ec);
  if (ec) fail_read(ec.message());
  const fs::path resolved = fs::canonical(absolute, ec);
  if (ec) fail_read(ec.message());
  // Judging the resolved path means a symbolic link counts by its target, not by its own name.
  if (!is_memory_file(resolved)) throw MemoryError("Not a memory file: " + std::string(file));
  std::string text;
  try {
    text = agent_files::read_text_file(resolved);
  } catch (const agent_files::Error& error) {
    fail_read(error.what());
  }
  const std::vector<std::string_view> lines = text::split_lines(text);
  const std::uint64_t first = std::max<std::uint64_t>(start.value_or(1), 1);
  if (lines.size() < first) return std::string(kBeyondEnd);
  // With 5 lines, an end of 9 gives 5 and an end of 3 stays 3. An end of 0 stays 0, so the loop
  // below does not run and the answer is "".
  const std::uint64_t last =
      end && *end <= lines.size() ? std::uint64_t{*end} : std::uint64_t{lines.size()};
  std::string out;
  for (std::uint64_t k = first; k <= last; ++k) {
    fmt::format_to(std::back_inserter(out), "{:>6}\u2192{}\n", k, lines[k - 1]);
  }
  return out;
}

}  // namespace quenlow::services::memory
