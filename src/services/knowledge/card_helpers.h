// The rules knowledge generation applies to the collected files and the model's cards: which
// files still need a card, the file list, the batches, the source match, the card's file name
// and text, and the fence around a model answer. Pure; any thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "records/events.h"
#include "records/skills.h"
#include "services/indexer/workspace_files.h"

namespace quenlow::services::knowledge {

// A batch's file text may weigh at most this many bytes.
inline constexpr std::size_t kBatchBytes = 40'000;

// The collected files, as the semantic index collects them too.
using indexer::WorkspaceFile;
using FileRefs = std::vector<const WorkspaceFile*>;

// One stamp per file, in order: path, mtime text and the content's byte length.
std::vector<records::FileStamp> file_stamps(const std::vector<WorkspaceFile>& files);

// The files whose path `generated` lacks or maps to another mtime text (compared byte for
// byte), in order; every file when the map is empty.
FileRefs changed_files(const std::vector<WorkspaceFile>& files,
                       const std::map<std::string, std::string>& generated);

// The files in order, grouped so that no batch weighs more than kBatchBytes, a file weighing
// its byte length capped at kBatchBytes; each file opens a new batch when the current one
// would pass the limit with it. No files, no batch.
std::vector<FileRefs> batch_card_sources(const FileRefs& files);

// The batch's first file whose path ends with `source`, as they are or with every backslash
// turned into a slash in both; an empty source matches the first file. Null when none does.
const WorkspaceFile* match_card_source(const FileRefs& batch, std::string_view source);

// The card's file-name stem, made of the trimmed slug or, when that leaves nothing, of the
// trimmed title: ASCII letters, digits, "-" and "_" kept, white space as "-", everything else
// dropped, hyphens at both ends removed. None when nothing remains (the caller names the card
// by the time).
std::optional<std::string> card_slug_stem(std::string_view slug, std::string_view title);

// Fallback stems "card-{milliseconds}", unique within one generation: a second fallback in the
// same millisecond gets "-2", then "-3"…
class FallbackSlugs {
 public:
  explicit FallbackSlugs(std::function<std::int64_t()> now_ms = {});
  std::string next();

 private:
  std::function<std::int64_t()> now_ms_;
  std::map<std::int64_t, int> used_;
};

// The model answer without white space around it, one leading "```markdown", "```md" or "```"
// (the first that matches), every trailing backtick and the white space then left around it.
std::string strip_markdown_fence(std::string_view text);

// `text` cut to at most `max_bytes` bytes, the cut moved back to a character boundary.
std::string_view cut_to_bytes(std::string_view text, std::size_t max_bytes);

// The card file: the front matter (values trimmed, a CR/LF pair or a lone CR or LF as one
// blank, so every value stays on its line) and the trimmed body.
std::string card_file_text(const records::GeneratedCard& card);

}  // namespace quenlow::services::knowledge
