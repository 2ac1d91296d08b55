// Bing's web results page.
#include "services/search/query_text.h"
#include "services/search/reading.h"
#include "services/search/web_sources.h"
#include "support/html/selector.h"

namespace quenlow::services::search {

std::vector<SearchResult> read_bing_page(const html::Document& page) {
  static const html::Selector kResult = html::Selector::parse("li.b_algo");
  static const html::Selector kLink = html::Selector::parse("h2 a");
  static const html::Selector kCaption = html::Selector::parse(".b_caption p");
  constexpr std::size_t kExamined = 10;

  std::vector<SearchResult> out;
  const std::vector<html::Element> items = page.select(kResult);
  // The limit counts items examined, not hits kept: if two of the first ten have no link, eight
  // hits come back even when the page holds more items.
  for (std::size_t i = 0; i < items.size() && i < kExamined; ++i) {
    const auto link = items[i].select_first(kLink);
    if (!link) continue;
    std::string url = href_of(*link);
    // The url alone decides whether an item counts; a missing caption just leaves the snippet
    // empty. Repeated urls are not filtered here, since interleave_results drops them across all
    // lists.
    if (url.empty()) continue;
    const auto caption = items[i].select_first(kCaption);
    out.push_back({.title = element_text(*link),
                   .url = std::move(url),
                   .snippet = caption ? element_text(*caption) : std::string(),
                   .source = "Bing"});
  }
  return out;
}

std::vector<SearchResult> search_bing(const SearchClient& client, std::string_view query) {
  const auto page = client.get_page(
      client.endpoints().bing + "/search?q=" + encode_query(query) + "&count=10", "Bing");
  if (!page) return {};
  // Both the fetch and the parse can come back empty, and each must be checked before its value is
  // used; either way the caller sees a source without hits.
  const auto document = client.parse_page(*page);
  if (!document) return {};
  return read_bing_page(*document);
}

}  // namespace quenlow::services::search
