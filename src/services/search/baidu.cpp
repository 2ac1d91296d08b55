// Baidu's web results page.
#include <unordered_set>

#include "services/search/query_text.h"
#include "services/search/reading.h"
#include "services/search/web_sources.h"
#include "support/html/selector.h"

namespace quenlow::services::search {

std::vector<SearchResult> read_baidu_page(const html::Document& page) {
  // The selectors are static, so they are parsed on the first call and reused by later ones.
  static const html::Selector kResult = html::Selector::parse("div.result, div.c-container");
  static const html::Selector kLink = html::Selector::parse("h3 a");
  // "*=" matches text anywhere in the class attribute, so a class like "c-abstract" is found as
  // well.
  static const html::Selector kSnippet =
      html::Selector::parse("*[class*='abstract'], *[class*='content-right']");
  constexpr std::size_t kTaken = 10;

  std::vector<SearchResult> out;
  std::unordered_set<std::string> taken;
  for (const html::Element& item : page.select(kResult)) {
    // The limit counts hits kept, so items dropped below for a missing link, title or url, or as
    // repeats, do not use up the ten places.
    if (out.size() == kTaken) break;
    const auto link = item.select_first(kLink);
    if (!link) continue;
    std::string title = element_text(*link);
    if (title.empty()) continue;
    std::string url = href_of(*link);
    // A block and another nested in it can both match kResult and lead to the same first link; the
    // set keeps the first. The insert copies the url, which leaves it intact for the move below.
    if (url.empty() || !taken.insert(url).second) continue;
    const auto snippet = item.select_first(kSnippet);
    out.push_back({.title = std::move(title),
                   .url = std::move(url),
                   .snippet = snippet ? element_text(*snippet) : std::string(),
                   .source = "Baidu"});
  }
  return out;
}

std::vector<SearchResult> search_baidu(const SearchClient& client, std::string_view query) {
  const auto page = client.get_page(
      client.endpoints().baidu + "/s?wd=" + encode_query(query) + "&rn=20", "Baidu");
  // A page that can't be fetched or parsed becomes an empty list, which interleave_results simply
  // passes over.
  if (!page) return {};
  const auto document = client.parse_page(*page);
  if (!document) return {};
  return read_baidu_page(*document);
}

}  // namespace quenlow::services::search
