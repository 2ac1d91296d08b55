// Sogou's web results page.
#include "services/search/query_text.h"
#include "services/search/reading.h"
#include "services/search/web_sources.h"
#include "support/html/selector.h"
#include "support/text/case_map.h"

namespace quenlow::services::search {
namespace {

// The address of a result link: as it is with a scheme, "https:" before one without ("//host"),
// else the site's origin before it.
std::string absolute_sogou_link(std::string href, std::string_view site) {
  // A scheme is one in any letter case.
  if (text::equals_ignore_ascii_case(std::string_view(href).substr(0, 4), "http")) return href;
  if (href.starts_with("//")) return "https:" + href;
  // Relative links (Sogou's redirect links among them) get the site's origin in front.
  return std::string(site) + (href.starts_with('/') ? "" : "/") + href;
}

}  // namespace

std::vector<SearchResult> read_sogou_page(const html::Document& page, std::string_view site) {
  static const html::Selector kResult = html::Selector::parse("div.vrwrap");
  static const html::Selector kLink = html::Selector::parse("h3 a");
  static const html::Selector kSnippet =
      html::Selector::parse("div.str_info, p.str_info, div.text-layout, div.ft, div.space-txt");
  constexpr std::size_t kTaken = 10;

  std::vector<SearchResult> out;
  for (const html::Element& item : page.select(kResult)) {
    if (out.size() == kTaken) break;
    const auto link = item.select_first(kLink);
    if (!link) continue;
    std::string url = href_of(*link);
    if (url.empty()) continue;
    std::string title = element_text(*link);
    if (title.empty()) continue;
    url = absolute_sogou_link(std::move(url), site);
    const auto snippet = item.select_first(kSnippet);
    out.push_back({.title = std::move(title),
                   .url = std::move(url),
                   .snippet = snippet ? element_text(*snippet) : std::string(),
                   .source = "Sogou"});
  }
  return out;
}

std::vector<SearchResult> search_sogou(const SearchClient& client, std::string_view query) {
  const auto page =
      client.get_page(client.endpoints().sogou + "/web?query=" + encode_query(query), "Sogou");
  if (!page) return {};
  const auto document = client.parse_page(*page);
  if (!document) return {};
  return read_sogou_page(*document, client.endpoints().sogou_site);
}

}  // namespace quenlow::services::search
