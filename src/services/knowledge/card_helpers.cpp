/*
 * Holds the rules that take collected files to card files: choosing the changed ones, batching
 * them, naming cards, matching a card to its source and laying out its text. changed_files feeds
 * batch_card_sources, and match_card_source later searches one of those batches. These steps pass
 * pointers into the caller's file vector, which must outlive them and must not be resized
 * meanwhile. Only FallbackSlugs keeps state between calls.
 */
#include "services/knowledge/card_helpers.h"

#include <fmt/format.h>

#include <algorithm>
#include <utility>

#include "support/text/trim.h"
#include "support/text/utf8.h"

namespace quenlow::services::knowledge {
namespace {

// The character starting at `text[at]` (valid UTF-8 expected) and its byte length.
std::pair<char32_t, std::size_t> decode_at(std::string_view text, std::size_t at) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[at + i]); };
  const unsigned char lead = byte(0);
  std::size_t length = 1;
  char32_t c = lead;
  // The lead byte gives the length, and its mask keeps the payload bits. For E4 B8 AD the length
  // is 3 and c starts as 4; the two following bytes add 0x38 and 0x2D, six bits each, giving
  // U+4E2D.
  if (lead >= 0xF0) {
    length = 4;
    c = lead & 0x07U;
  } else if (lead >= 0xE0) {
    length = 3;
    c = lead & 0x0FU;
  } else if (lead >= 0xC0) {
    length = 2;
    c = lead & 0x1FU;
  }
  // A sequence cut off by the end of the text is shortened, so the loop below stays inside the
  // view.
  length = std::min(length, text.size() - at);
  for (std::size_t i = 1; i < length; ++i) c = (c << 6) | (byte(i) & 0x3FU);
  return {c, length};
}

// The stem that `base` gives, none when nothing remains.
std::optional<std::string> slug_stem(std::string_view base) {
  base = text::trim(base);
  std::string stem;
  for (std::size_t at = 0; at < base.size();) {
    const auto [c, length] = decode_at(base, at);
    at += length;
    // Slashes and dots are not in this set, so a stem never contains a path separator or an
    // extension: "../My Card" becomes "My-Card".
    const bool ascii_word = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                            (c >= '0' && c <= '9') || c == '-' || c == '_';
    if (ascii_word) {
      stem.push_back(static_cast<char>(c));
    } else if (text::is_white_space(c)) {
      // Each white-space character gives its own hyphen; runs inside the stem are not merged, so
      // "a / b" becomes "a--b".
      stem.push_back('-');
    }
  }
  const std::size_t first = stem.find_first_not_of('-');
  // Covers both an empty stem and one made of hyphens alone.
  if (first == std::string::npos) return std::nullopt;
  return stem.substr(first, stem.find_last_not_of('-') - first + 1);
}

bool ends_with_normalised(std::string_view path, std::string_view source) {
  std::string normal_path(path);
  std::string normal_source(source);
  std::replace(normal_path.begin(), normal_path.end(), '\\', '/');
  std::replace(normal_source.begin(), normal_source.end(), '\\', '/');
  return std::string_view(normal_path).ends_with(normal_source);
}

// A front-matter value on one line: trimmed, each CR/LF pair, CR or LF a blank.
std::string one_line(std::string_view value) {
  value = text::trim(value);
  std::string line;
  line.reserve(value.size());
  for (std::size_t i = 0; i < value.size(); ++i) {
    const char c = value[i];
    if (c == '\r' || c == '\n') {
      // Skipping the LF of a pair makes "a\r\nb" one blank, while "a\n\nb" gets two.
      if (c == '\r' && i + 1 < value.size() && value[i + 1] == '\n') ++i;
      line.push_back(' ');
    } else {
      line.push_back(c);
    }
  }
  return line;
}

std::int64_t system_now_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

}  // namespace

std::vector<records::FileStamp> file_stamps(const std::vector<WorkspaceFile>& files) {
  std::vector<records::FileStamp> stamps;
  stamps.reserve(files.size());
  for (const WorkspaceFile& file : files) {
    // The size is that of the content held in memory, not of a fresh stat, so it agrees with the
    // text being processed.
    stamps.push_back({file.path, file.mtime, static_cast<std::uint64_t>(file.content.size())});
  }
  return stamps;
}

FileRefs changed_files(const std::vector<WorkspaceFile>& files,
                       const std::map<std::string, std::string>& generated) {
  FileRefs changed;
  for (const WorkspaceFile& file : files) {
    const auto found = generated.find(file.path);
    // Any difference counts, not just a later time, so a file restored with an older mtime is sent
    // again.
    if (found == generated.end() || found->second != file.mtime) changed.push_back(&file);
  }
  return changed;
}

std::vector<FileRefs> batch_card_sources(const FileRefs& files) {
  std::vector<FileRefs> batches;
  FileRefs current;
  std::size_t sum = 0;
  for (const WorkspaceFile* file : files) {
    // The cap lets a file above 40 000 bytes fill one batch instead of fitting none. Files of 30
    // 000, 15 000 and 25 000 bytes make two batches: the second would bring the first to 45 000,
    // while the last two total exactly 40 000.
    const std::size_t weight = std::min(file->content.size(), kBatchBytes);
    if (!current.empty() && sum + weight > kBatchBytes) {
      batches.push_back(std::move(current));
      // A moved-from vector has an unspecified content, so it is cleared before being filled
      // again.
      current.clear();
      sum = 0;
    }
    current.push_back(file);
    sum += weight;
  }
  if (!current.empty()) batches.push_back(std::move(current));
  return batches;
}

const WorkspaceFile* match_card_source(const FileRefs& batch, std::string_view source) {
  for (const WorkspaceFile* file : batch) {
    // The plain comparison spares the two string copies when the separators already agree.
    // Otherwise "src\a.cpp" still matches a path ending in "src/a.cpp". Batch order decides
    // between several matches.
    if (std::string_view(file->path).ends_with(source) ||
        ends_with_normalised(file->path, source)) {
      return file;
    }
  }
  return nullptr;
}

std::optional<std::string> card_slug_stem(std::string_view slug, std::string_view title) {
  // A slug of only dropped characters (Chinese, say) leaves the title to name the card.
  if (std::optional<std::string> stem = slug_stem(slug)) return stem;
  return slug_stem(title);
}

// An empty function selects the system clock; calling an empty std::function would throw.
FallbackSlugs::FallbackSlugs(std::function<std::int64_t()> now_ms)
    : now_ms_(now_ms ? std::move(now_ms) : system_now_ms) {}

std::string FallbackSlugs::next() {
  const std::int64_t now = now_ms_();
  // A new key starts at 0, so its first use counts as 1 and gets no suffix. Counts are kept for
  // every millisecond seen, so a clock that steps back to an earlier value still yields a new
  // name.
  const int uses = ++used_[now];
  if (uses == 1) return fmt::format("card-{}", now);
  return fmt::format("card-{}-{}", now, uses);
}

std::string strip_markdown_fence(std::string_view text) {
  std::string_view t = text::trim(text);
  // Longest first: testing "```" earlier would leave "markdown" or "md" in the text. Other
  // language tags do stay, so "```json" leaves "json" for the caller to remove.
  for (const std::string_view fence : {"```markdown", "```md", "```"}) {
    if (t.starts_with(fence)) {
      t.remove_prefix(fence.size());
      break;
    }
  }
  while (t.ends_with('`')) t.remove_suffix(1);
  return std::string(text::trim(t));
}

std::string_view cut_to_bytes(std::string_view text, std::size_t max_bytes) {
  return text::truncate_bytes(text, max_bytes);
}

std::string card_file_text(const records::GeneratedCard& card) {
  // The keys are those card_summary looks up. Values go through one_line because
  // parse_card_front_matter reads line by line and would lose whatever followed a break; the body
  // stands after the closing fence and keeps its inner line breaks.
  return fmt::format("---\ntitle: {}\nmodule: {}\ncategory: {}\nsummary: {}\nsource: {}\n---\n\n{}",
                     one_line(card.title), one_line(card.module), one_line(card.category),
                     one_line(card.summary), one_line(card.source), text::trim(card.body));
}

}  // namespace quenlow::services::knowledge
