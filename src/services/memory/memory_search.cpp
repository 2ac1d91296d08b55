/*
 * Searches the notes by reading each file into trimmed lines, scoring those lines against the
 * query's words and cutting the ranked list to the limit. Chunks flow from add_chunks to
 * score_memory_chunks, which touches no files. Both sides are lower-cased with the same function,
 * so matching ignores case.
 */
#include "services/memory/memory_search.h"

#include <algorithm>
#include <optional>

#include "services/agent_files/file_text.h"
#include "services/memory/memory_files.h"
#include "support/log/logger.h"
#include "support/text/case_map.h"
#include "support/text/lines.h"
#include "support/text/trim.h"
#include "support/text/utf8.h"

namespace quenlow::services::memory {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kLogTarget = "quenlow::services::memory";

void add_chunks(const fs::path& file, std::vector<MemoryChunk>& chunks) {
  const std::optional<std::string> text = agent_files::read_utf8_file(file);
  if (!text) return;
  const std::string name = text::to_utf8_lossy(file.native());
  std::uint64_t number = 0;
  for (const std::string_view line : text::split_lines(*text)) {
    // Counted before the blank test, so hits carry the line's real number in the file.
    ++number;
    const std::string_view content = text::trim(line);
    if (content.empty()) continue;
    chunks.push_back({name, number, std::string(content)});
  }
}

}  // namespace

std::vector<std::string> query_terms(std::string_view query) {
  const std::string lowered = text::to_lower(query);
  std::vector<std::string> terms;
  for (const std::string_view piece : text::split_white_space(lowered)) terms.emplace_back(piece);
  return terms;
}

std::vector<records::MemorySearchHit> score_memory_chunks(const std::vector<MemoryChunk>& chunks,
                                                          const std::vector<std::string>& terms) {
  std::vector<records::MemorySearchHit> hits;
  // A blank query has no terms; leaving here also avoids dividing by zero below.
  if (terms.empty()) return hits;
  const auto total = static_cast<float>(terms.size());
  for (const MemoryChunk& chunk : chunks) {
    const std::string lowered = text::to_lower(chunk.content);
    std::size_t found = 0;
    for (const std::string& term : terms) {
      // This is a substring match, so "cat" is found in "concatenate", and a term counts once per
      // chunk however often it occurs.
      if (lowered.find(term) != std::string::npos) ++found;
    }
    // With the terms "a", "a" and "b", a line holding only "a" scores 2/3.
    const float score = static_cast<float>(found) / total;
    if (score > 0) hits.push_back({chunk.file, chunk.line, chunk.content, score});
  }
  // Stability keeps equal scores in file and line order.
  std::stable_sort(hits.begin(), hits.end(),
                   [](const auto& a, const auto& b) { return a.score > b.score; });
  return hits;
}

std::vector<records::MemorySearchHit> search_memory(std::string_view query,
                                                    const fs::path& workspace_dir,
                                                    std::size_t limit) {
  log::logger(kLogTarget)->info("Searching memory for: {}", query);
  std::vector<MemoryChunk> chunks;
  for (const fs::path& file : list_memory_files(workspace_dir)) add_chunks(file, chunks);
  std::vector<records::MemorySearchHit> hits = score_memory_chunks(chunks, query_terms(query));
  // The cut comes after sorting, so the best hits remain.
  if (hits.size() > limit) hits.resize(limit);
  return hits;
}

}  // namespace quenlow::services::memory
