/*
 * Extracts mention tokens from a message and returns them as typed values next to the remaining
 * text. A single pattern finds the tokens; parse_mentions copies the text between matches and
 * hands each kind and value to make_mention, which picks the variant.
 */
#include "services/context/mention.h"

#include <re2/re2.h>

#include <cstdlib>

#include "support/text/trim.h"

namespace quenlow::services::context {
namespace {

// The value needs at least one character and ends at the first "]", so "@[file:]" or an unlisted
// kind is no match and stays in the text.
constexpr const char* kMentionPattern =
    R"(@\[(file|folder|skill|agent|tool|mcp-server|plugin|kb):([^\]]+)\])";

RE2::Options byte_options() {
  // Byte-wise matching gives the same matches on UTF-8 input, and a stray invalid byte cannot
  // end a value early.
  RE2::Options options;
  options.set_encoding(RE2::Options::EncodingLatin1);
  options.set_log_errors(false);
  return options;
}

// Compiled once on first use; initialisation of a function-local static is thread-safe, and later
// calls share the object.
const RE2& mention_pattern() {
  static const RE2 pattern(kMentionPattern, byte_options());
  if (!pattern.ok()) std::abort();  // a fixed pattern: failing to compile is a programming error
  return pattern;
}

std::pair<std::string, std::string> split_at(std::string_view value, std::size_t colon) {
  if (colon == std::string_view::npos) return {std::string(value), std::string(value)};
  return {std::string(value.substr(0, colon)), std::string(value.substr(colon + 1))};
}

Mention make_mention(std::string_view kind, std::string_view value) {
  if (kind == "file") return mention::File{std::string(value)};
  if (kind == "folder") return mention::Folder{std::string(value)};
  if (kind == "skill") return mention::Skill{std::string(value)};
  if (kind == "agent") return mention::Agent{std::string(value)};
  if (kind == "tool") return mention::Tool{std::string(value)};
  // Splitting at the last colon turns "a:b:c" into "a:b" and "c".
  if (kind == "mcp-server") {
    auto [left, right] = split_at(value, value.rfind(':'));
    return mention::McpServer{std::move(left), std::move(right)};
  }
  if (kind == "plugin") {
    auto [left, right] = split_at(value, value.rfind(':'));
    return mention::Plugin{std::move(left), std::move(right)};
  }
  // Whatever was not matched above becomes a Kb, so a kind added to the pattern needs its own
  // branch before this line. The first colon splits here: "a:b:c" gives "a" and "b:c".
  auto [left, right] = split_at(value, value.find(':'));
  return mention::Kb{std::move(left), std::move(right)};
}

}  // namespace

ParsedMentions parse_mentions(std::string_view text) {
  const RE2& pattern = mention_pattern();
  ParsedMentions out;
  std::string clean;
  clean.reserve(text.size());
  re2::StringPiece input(text.data(), text.size());
  re2::StringPiece kind;
  re2::StringPiece value;
  // Start of the text not yet copied. The captures point into `text` itself, which is what makes
  // the pointer arithmetic below valid.
  const char* copied_to = text.data();
  while (RE2::FindAndConsume(&input, pattern, &kind, &value)) {
    // FindAndConsume leaves `input` just after the match; the match began kind.size() + 2
    // bytes before the kind word ("@[").
    const char* match_begin = kind.data() - 2;
    // Only the marker is dropped, not the spaces around it: "hi @[tool:x] there" becomes "hi
    // there" with two spaces.
    clean.append(copied_to, match_begin);
    copied_to = input.data();
    out.mentions.push_back(make_mention({kind.data(), kind.size()}, {value.data(), value.size()}));
  }
  clean.append(copied_to, text.data() + text.size());
  out.text = std::string(text::trim(clean));
  return out;
}

}  // namespace quenlow::services::context
