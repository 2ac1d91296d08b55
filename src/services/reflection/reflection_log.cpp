/*
 * Keeps a bounded history of reflection runs as one JSON file. Appending reads the whole list,
 * adds an entry, trims the front and replaces the file; reading alone turns every problem into an
 * empty list. The difference matters because only the append writes back, and an empty list there
 * would wipe the history.
 */
#include "services/reflection/reflection_log.h"

#include <utility>

#include "services/agent_files/error.h"
#include "services/agent_files/file_text.h"
#include "services/agent_files/paths.h"
#include "services/agent_files/workspace_key.h"
#include "services/reflection/memory_files.h"
#include "support/json/error.h"
#include "support/log/logger.h"
#include "support/text/trim.h"
#include "support/time/local_format.h"

namespace quenlow::services::reflection {
namespace {

constexpr std::string_view kLogTarget = "quenlow::services::reflection";

}  // namespace

std::filesystem::path reflection_log_path(const std::filesystem::path& data_dir,
                                          std::string_view agent_id, std::string_view workspace) {
  // The workspace is trimmed before its key is made, so blanks around it do not lead to another
  // folder.
  return agent_files::agent_memory_path(data_dir, agent_id,
                                        agent_files::workspace_key(text::trim(workspace))) /
         kReflectionLogFile;
}

void append_reflection_log(const std::filesystem::path& memory_dir, std::string_view chat_id,
                           std::string_view summary) {
  try {
    agent_files::create_dirs(memory_dir);
  } catch (const agent_files::Error&) {
    // The write below then fails as well and is ignored.
  }
  const std::filesystem::path path = memory_dir / kReflectionLogFile;
  // No lock is taken between this read and the write at the end, so appends to one folder must not
  // overlap.
  const StoredText stored = read_stored_text(path);
  std::vector<records::ReflectionLogEntry> entries;
  // A missing file passes both checks with `entries` empty, and the log then starts with the new
  // entry alone.
  if (stored.state == StoredText::State::kUnreadable) {
    log::logger(kLogTarget)->warn("reflection log not readable, left unchanged: {}", path.native());
    return;
  }
  if (stored.state == StoredText::State::kRead) {
    try {
      entries = records::ReflectionLogEntry::read_list(stored.text);
    } catch (const json::Error& error) {
      log::logger(kLogTarget)
          ->warn("reflection log not parsable, left unchanged: {}: {}", path.native(),
                 error.what());
      return;
    }
  }
  entries.push_back({timefmt::local_datetime(), std::string(chat_id), std::string(summary)});
  if (entries.size() > kReflectionLogLimit) {
    // The oldest entries stand first: with 51 entries, 51 - 50 = 1 goes from the front. The size
    // check above keeps the unsigned subtraction from wrapping.
    entries.erase(entries.begin(), entries.begin() + static_cast<std::ptrdiff_t>(
                                                         entries.size() - kReflectionLogLimit));
  }
  // The result is dropped on purpose: a failed replacement leaves the old log in place, and the
  // run goes on.
  replace_text_file(path, records::ReflectionLogEntry::serialize_pretty(entries));
}

std::vector<records::ReflectionLogEntry> read_reflection_log(const std::filesystem::path& path) {
  const StoredText stored = read_stored_text(path);
  // Missing and unreadable look the same to a reader, which has nothing to protect from a rewrite.
  if (stored.state != StoredText::State::kRead) return {};
  try {
    return records::ReflectionLogEntry::read_list(stored.text);
  } catch (const json::Error&) {
    return {};
  }
}

}  // namespace quenlow::services::reflection
