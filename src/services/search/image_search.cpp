/*
 * Fetches one page of image results and turns its result links into hits. The data of a hit is not
 * in the page's text but in a JSON string held by an attribute of the link, so two parsers run in
 * turn: HTML for the page, then JSON for each attribute. A failure of the whole page gives an
 * empty list, while a bad element costs just itself.
 */
#include "services/search/image_search.h"

#include <nlohmann/json.hpp>

#include "services/search/query_text.h"
#include "services/search/reading.h"
#include "support/html/selector.h"
#include "support/json/error.h"
#include "support/json/json.h"
#include "support/json/lookup.h"

namespace quenlow::services::search {

std::vector<records::ImageSearchResult> image_search(std::string_view query, std::size_t count,
                                                     const SearchClientOptions& options) {
  // Parsed once, on the first call, and shared by later ones.
  static const html::Selector kResult = html::Selector::parse("a.iusc");
  const SearchClient client(options);
  // The empty label keeps a failed request out of the log.
  const auto page =
      client.get_page(client.endpoints().bing_images + "/images/search?q=" + encode_query(query) +
                          "&form=HDRSC2&first=1",
                      "");
  if (!page) return {};
  const auto document = client.parse_page(*page);
  if (!document) return {};

  std::vector<records::ImageSearchResult> out;
  const std::vector<html::Element> items = document->select(kResult);
  // `count` bounds the elements looked at, not the hits: with 10 and three unusable elements among
  // the first ten, seven hits come back.
  for (std::size_t i = 0; i < items.size() && i < count; ++i) {
    const auto data = items[i].attribute("m");
    if (!data) continue;
    json::Value fields;
    try {
      fields = json::parse(*data);
    } catch (const json::Error&) {
      continue;
    }
    std::string url = member_text(fields, "murl");
    if (url.empty()) continue;
    std::string page_url = member_text(fields, "purl");
    // `url` is copied, not moved, because `source_url` falls back to it when "purl" is empty. The
    // host name has no such fallback and stays empty then.
    records::ImageSearchResult hit{
        .title = member_text(fields, "t"),
        .url = url,
        .thumbnail = member_text(fields, "turl"),
        .source_url = page_url.empty() ? url : page_url,
        .hostname = url_host(page_url),
        .width = as_integer(json::find_member(fields, "mw")),
        .height = as_integer(json::find_member(fields, "mh")),
    };
    out.push_back(std::move(hit));
  }
  return out;
}

std::string url_host(std::string_view address) {
  const std::size_t scheme_end = address.find("://");
  if (scheme_end == std::string_view::npos) return {};
  std::string_view rest = address.substr(scheme_end + 3);
  rest = rest.substr(0, rest.find("://"));
  return std::string(rest.substr(0, rest.find('/')));
}

}  // namespace quenlow::services::search
