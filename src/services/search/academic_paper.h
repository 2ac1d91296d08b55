// One scholarly hit, and the readers the scholarly sources share: substring XML tag readers for
// the arXiv feed, author names from JSON, and abstracts rebuilt from inverted word indexes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/json/value.h"

namespace quenlow::services::search {

// Built only by make(), which also composes the snippet. Never stored or written as JSON.
struct AcademicPaper {
  std::string title;                 // never empty
  std::string url;                   // may be empty
  std::vector<std::string> authors;  // at most 6
  std::optional<std::string> year;   // present only when not empty
  std::optional<std::string> venue;  // present only when not empty
  std::optional<std::uint64_t> citations;
  std::optional<std::string> doi;  // without a resolver prefix; present only when not empty
  std::string snippet;             // at most 500 characters
  std::string source;              // "arXiv", "CrossRef", "OpenAlex", …

  // The snippet is "{meta parts joined by " | "}. {first 450 characters of the abstract}" cut to
  // 500 characters, the meta parts being the first five authors (", "), venue, year,
  // "cited:{n}" and "doi:{doi}", each when present; without meta parts the abstract part alone.
  static AcademicPaper make(std::string title, std::string url, std::string source,
                            std::optional<std::string> year, std::vector<std::string> authors,
                            std::optional<std::string> venue, std::optional<std::string> doi,
                            std::optional<std::uint64_t> citations,
                            std::optional<std::string> abstract);
};

// The content of the first element whose opening tag starts "<{tag}" (attributes allowed),
// unchanged; none when the opening, its ">" or the closing "</{tag}>" is missing.
std::optional<std::string> xml_tag_inner(std::string_view text, std::string_view tag);
// xml_tag_inner, trimmed of white space.
std::optional<std::string> xml_tag_text(std::string_view text, std::string_view tag);
// The trimmed content of every element opened exactly "<{tag}>" (no attributes), in order.
std::vector<std::string> xml_tag_all(std::string_view text, std::string_view tag);

// "{given} {family}" from the string members "given" and "family", trimmed; none when empty.
std::optional<std::string> format_author_name(const json::Value& author);
// The string member "name" of each element of `elements` (an array), in order; others skipped.
std::vector<std::string> author_names(const json::Value& elements);

// The words of an inverted index (word → array of positions) ordered by position (stably, keys
// in byte order), joined by blanks and cut to 600 characters; empty for a non-object.
std::string rebuild_inverted_abstract(const json::Value& index);

}  // namespace quenlow::services::search
