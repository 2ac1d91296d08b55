// The memory search commands.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/command_spec.h"
#include "records/command_results.h"
#include "support/json/record.h"

namespace quenlow::commands::memory {

// Without `limit`, at most 5 hits.
struct MemorySearchArgs {
  std::string query;
  std::string workspace_dir;
  std::optional<std::uint32_t> limit;

  static constexpr auto json_record() {
    return json::record("MemorySearchArgs", json::field("query", &MemorySearchArgs::query),
                        json::field("workspaceDir", &MemorySearchArgs::workspace_dir),
                        json::field("limit", &MemorySearchArgs::limit));
  }
};

// Without `startLine` from the first line, without `endLine` to the last.
struct MemoryGetArgs {
  std::string file;
  std::optional<std::uint32_t> start_line;
  std::optional<std::uint32_t> end_line;

  static constexpr auto json_record() {
    return json::record("MemoryGetArgs", json::field("file", &MemoryGetArgs::file),
                        json::field("startLine", &MemoryGetArgs::start_line),
                        json::field("endLine", &MemoryGetArgs::end_line));
  }
};

// The answer of memory_search_cmd, highest score first.
struct MemorySearchResults {
  std::vector<records::MemorySearchHit> results;

  static constexpr auto json_record() {
    return json::record("MemorySearchResults",
                        json::field("results", &MemorySearchResults::results));
  }
};

// The best lines of the workspace's memory notes for the query's words.
MemorySearchResults memory_search_cmd(const MemorySearchArgs& args);
// A range of lines of one memory file, numbered.
std::string memory_get_cmd(const MemoryGetArgs& args);

// The area's rows.
std::span<const core::CommandSpec> command_table();

}  // namespace quenlow::commands::memory
