// Word search over a workspace's memory notes: every non-blank line scored by the share of the
// query's words it contains. Nothing is indexed; every search reads the files afresh.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "records/command_results.h"

namespace quenlow::services::memory {

// One candidate line.
struct MemoryChunk {
  std::string file;        // the file's path as joined, UTF-8 (ill-formed bytes replaced)
  std::uint64_t line = 0;  // from 1, blank lines counted
  std::string content;     // trimmed of white space, letter case kept
};

// The query's terms: lower-cased (full Unicode mapping), split at runs of white space; a word
// given twice counts twice.
std::vector<std::string> query_terms(std::string_view query);

// The chunks with a score above 0: the share (32-bit) of `terms` found anywhere in the
// lower-cased content, highest first; equal scores keep the chunks' order.
std::vector<records::MemorySearchHit> score_memory_chunks(const std::vector<MemoryChunk>& chunks,
                                                          const std::vector<std::string>& terms);

// Logs "Searching memory for: {query}", reads the memory files of `workspace_dir` (unreadable
// and ill-formed ones skipped), and answers the first `limit` hits. Never fails.
std::vector<records::MemorySearchHit> search_memory(std::string_view query,
                                                    const std::filesystem::path& workspace_dir,
                                                    std::size_t limit);

}  // namespace quenlow::services::memory
