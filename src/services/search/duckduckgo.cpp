// DuckDuckGo's HTML-only results page.
#include "services/search/query_text.h"
#include "services/search/reading.h"
#include "services/search/web_sources.h"
#include "support/html/selector.h"

namespace quenlow::services::search {

std::vector<SearchResult> read_duckduckgo_page(const html::Document& page) {
  static const html::Selector kLink = html::Selector::parse(".result__a");
  static const html::Selector kSnippet = html::Selector::parse(".result__snippet");
  constexpr std::size_t kExamined = 10;

  // Links and snippets pair by position alone.
  const std::vector<html::Element> links = page.select(kLink);
  const std::vector<html::Element> snippets = page.select(kSnippet);
  std::vector<SearchResult> out;
  // One index runs over both vectors and advances for skipped links too, which keeps the pairs
  // aligned: if link 1 has no url, link 2 still takes snippet 2. It also means that skipped links
  // count towards the ten examined.
  for (std::size_t i = 0; i < links.size() && i < kExamined; ++i) {
    std::string title = element_text(links[i]);
    std::string url = href_of(links[i]);
    if (title.empty() || url.empty()) continue;
    // Links beyond the last snippet get an empty one instead of reading past the end of the
    // vector. Repeated urls are left for interleave_results to drop.
    out.push_back({.title = std::move(title),
                   .url = std::move(url),
                   .snippet = i < snippets.size() ? element_text(snippets[i]) : std::string(),
                   .source = "DuckDuckGo"});
  }
  return out;
}

std::vector<SearchResult> search_duckduckgo(const SearchClient& client, std::string_view query) {
  const auto page = client.get_page(
      client.endpoints().duckduckgo + "/html/?q=" + encode_query(query), "DuckDuckGo");
  // A failed fetch, like a failed parse below, yields an empty list, so this source can't hold up
  // or spoil the joint result.
  if (!page) return {};
  const auto document = client.parse_page(*page);
  if (!document) return {};
  return read_duckduckgo_page(*document);
}

}  // namespace quenlow::services::search
