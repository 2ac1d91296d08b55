// Moves a database file made with smaller pages to the page size new files get, so a row of the
// semantic index fits one page.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>

namespace quenlow::db::init {

// The largest file moved at start: copying it takes well under a second, so the start does not
// look stuck. A larger file keeps its pages and works as before.
inline constexpr std::uintmax_t kMoveAtStartBytes = 64ULL << 20;

// The copy is written here beside the file, then renamed over it.
inline constexpr const char* kPageMoveSuffix = "-move";

// When `file` exists with pages smaller than kPageSize and, with its WAL, holds at most
// `max_bytes`: copies it with VACUUM INTO to `file` + kPageMoveSuffix (owner-only, synced) under
// an exclusive lock, closes it and renames the copy over it. Until the rename the file is never
// written, so a failure or a killed process leaves it whole; a copy a killed move left is
// removed first. A file too large, without room on its disk, held by another connection, or
// whose copy fails keeps its pages and every row: WARN. Runs before the pool opens the file.
// Never throws.
// `busy_timeout` is how long it waits for another connection's lock.
void enlarge_pages(const std::filesystem::path& file, std::chrono::milliseconds busy_timeout,
                   std::uintmax_t max_bytes = kMoveAtStartBytes);

}  // namespace quenlow::db::init
