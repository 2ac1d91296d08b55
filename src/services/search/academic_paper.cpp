/*
 * Builds uniform paper records with a short snippet, and offers small readers that pull strings
 * and name lists out of XML or JSON fragments. The XML readers are plain text searches, not a
 * parser: they decode no entities and keep nested markup as it is. The JSON readers skip elements
 * of an unexpected shape instead of failing. No state is shared, and the results own their text,
 * so the input may go away afterwards.
 */
#include "services/search/academic_paper.h"

#include <fmt/format.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <utility>

#include "services/search/reading.h"
#include "support/json/lookup.h"
#include "support/text/trim.h"

namespace quenlow::services::search {
namespace {

constexpr std::size_t kMaxAuthors = 6;
// The snippet names at most five authors, while the record itself keeps up to six.
constexpr std::size_t kSnippetAuthors = 5;
constexpr std::size_t kAbstractChars = 450;
constexpr std::size_t kPaperSnippetChars = 500;
constexpr std::size_t kRebuiltChars = 600;

// Turns an empty string into no value, so make has a single test for a missing field and adds no
// blank part to the snippet.
std::optional<std::string> present(std::optional<std::string> text) {
  if (text && text->empty()) return std::nullopt;
  return text;
}

std::string join(const std::vector<std::string>& parts, std::string_view separator,
                 std::size_t count) {
  std::string out;
  for (std::size_t i = 0; i < parts.size() && i < count; ++i) {
    if (i > 0) out += separator;
    out += parts[i];
  }
  return out;
}

}  // namespace

// The snippet has the form "A, B | Venue | 2020 | cited:5 | doi:x. Abstract", with missing parts
// left out. The abstract goes only into the snippet and is not kept as a field.
AcademicPaper AcademicPaper::make(std::string title, std::string url, std::string source,
                                  std::optional<std::string> year, std::vector<std::string> authors,
                                  std::optional<std::string> venue, std::optional<std::string> doi,
                                  std::optional<std::uint64_t> citations,
                                  std::optional<std::string> abstract) {
  year = present(std::move(year));
  venue = present(std::move(venue));
  doi = present(std::move(doi));

  std::vector<std::string> meta;
  if (!authors.empty()) meta.push_back(join(authors, ", ", kSnippetAuthors));
  if (venue) meta.push_back(*venue);
  if (year) meta.push_back(*year);
  if (citations) meta.push_back(fmt::format("cited:{}", *citations));
  if (doi) meta.push_back("doi:" + *doi);
  // Cut before joining, so the abstract fills at most 450 of the snippet's 500 characters. With
  // the two characters of the separator, details longer than 48 characters can push the end of the
  // abstract out.
  const std::string abstract_part = abstract ? first_chars(*abstract, kAbstractChars) : "";
  const std::string body =
      meta.empty() ? abstract_part
                   : fmt::format("{}. {}", join(meta, " | ", meta.size()), abstract_part);

  // Done after the snippet is built. The size test matters because resize would otherwise pad a
  // shorter list with empty names.
  if (authors.size() > kMaxAuthors) authors.resize(kMaxAuthors);
  return AcademicPaper{.title = std::move(title),
                       .url = std::move(url),
                       .authors = std::move(authors),
                       .year = std::move(year),
                       .venue = std::move(venue),
                       .citations = citations,
                       .doi = std::move(doi),
                       .snippet = first_chars(body, kPaperSnippetChars),
                       .source = std::move(source)};
}

// The opening tag is searched without its closing angle bracket, so one that carries attributes is
// found too. The content ends at the first matching end tag, and a missing end tag gives no value.
std::optional<std::string> xml_tag_inner(std::string_view text, std::string_view tag) {
  const std::string open = "<" + std::string(tag);
  const std::string close = "</" + std::string(tag) + ">";
  const std::size_t opened = text.find(open);
  if (opened == std::string_view::npos) return std::nullopt;
  const std::size_t angle = text.find('>', opened);
  if (angle == std::string_view::npos) return std::nullopt;
  const std::size_t start = angle + 1;
  const std::size_t end = text.find(close, start);
  if (end == std::string_view::npos) return std::nullopt;
  return std::string(text.substr(start, end - start));
}

// An element that holds only blanks gives an empty string, not a missing value.
std::optional<std::string> xml_tag_text(std::string_view text, std::string_view tag) {
  auto inner = xml_tag_inner(text, tag);
  if (!inner) return std::nullopt;
  return std::string(text::trim(*inner));
}

std::vector<std::string> xml_tag_all(std::string_view text, std::string_view tag) {
  // Includes the closing angle bracket, unlike xml_tag_inner, so elements with attributes are
  // passed over.
  const std::string open = "<" + std::string(tag) + ">";
  const std::string close = "</" + std::string(tag) + ">";
  std::vector<std::string> out;
  std::size_t pos = 0;
  while (true) {
    const std::size_t opened = text.find(open, pos);
    if (opened == std::string_view::npos) break;
    const std::size_t start = opened + open.size();
    const std::size_t end = text.find(close, start);
    // An element without its end tag stops the scan, but those already collected are still
    // returned.
    if (end == std::string_view::npos) break;
    out.emplace_back(text::trim(text.substr(start, end - start)));
    pos = end + close.size();
  }
  return out;
}

std::optional<std::string> format_author_name(const json::Value& author) {
  const std::string name =
      fmt::format("{} {}", member_text(author, "given"), member_text(author, "family"));
  // Trimming removes the blank that the format leaves when one of the two names is empty, and
  // reduces two empty names to nothing.
  const std::string_view trimmed = text::trim(name);
  if (trimmed.empty()) return std::nullopt;
  return std::string(trimmed);
}

std::vector<std::string> author_names(const json::Value& elements) {
  std::vector<std::string> out;
  if (!elements.is_array()) return out;
  for (const json::Value& element : elements) {
    if (auto name = as_text(json::find_member(element, "name"))) out.push_back(std::move(*name));
  }
  return out;
}

// The index maps each word to its positions: "the" at 0 and 2 with "cat" at 1 gives "the cat the".
// Gaps in the numbering leave no trace, since only the order of the positions is used.
std::string rebuild_inverted_abstract(const json::Value& index) {
  if (!index.is_object()) return {};
  // The pointers refer to the keys inside index, which must stay unchanged until the text is
  // built.
  std::vector<std::pair<std::uint64_t, const std::string*>> words;
  // The object's members come in byte order of their keys.
  for (auto member = index.begin(); member != index.end(); ++member) {
    if (!member.value().is_array()) continue;
    for (const json::Value& position : member.value()) {
      if (auto at = as_integer(&position)) words.emplace_back(*at, &member.key());
    }
  }
  // Stable, so words that claim the same position keep the byte order of their keys and the result
  // is repeatable.
  std::stable_sort(words.begin(), words.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::string text;
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (i > 0) text += ' ';
    text += *words[i].second;
  }
  return first_chars(text, kRebuiltChars);
}

}  // namespace quenlow::services::search
