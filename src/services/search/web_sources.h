// The nine web sources: four result pages read as HTML and five JSON search interfaces. Each
// takes the call's search client and the raw query, and answers its hits in its own order; none
// fails (whatever goes wrong gives an empty list).
#pragma once

#include <string_view>
#include <vector>

#include "records/command_results.h"
#include "services/search/search_client.h"
#include "support/html/document.h"

namespace quenlow::services::search {

using SearchResult = records::SearchResult;

// "/search?q={}&count=10": the first 10 "li.b_algo" elements. Source "Bing".
std::vector<SearchResult> search_bing(const SearchClient& client, std::string_view query);
// "/html/?q={}": the first 10 ".result__a" links, paired with ".result__snippet" by position.
std::vector<SearchResult> search_duckduckgo(const SearchClient& client, std::string_view query);
// "/s?wd={}&rn=20": up to 10 distinct links of "div.result, div.c-container".
std::vector<SearchResult> search_baidu(const SearchClient& client, std::string_view query);
// "/web?query={}": up to 10 "div.vrwrap" results; relative links get the site's origin.
std::vector<SearchResult> search_sogou(const SearchClient& client, std::string_view query);
// The edition `language` ("en", "zh"): the first 5 hits. Source "Wikipedia({language})".
std::vector<SearchResult> search_wikipedia(const SearchClient& client, std::string_view query,
                                           std::string_view language);
// "/search/repositories?q={}&per_page=5". Source "GitHub".
std::vector<SearchResult> search_github(const SearchClient& client, std::string_view query);
// Algolia's "/api/v1/search?query={}&hitsPerPage=5", linked to the item pages. "HackerNews".
std::vector<SearchResult> search_hacker_news(const SearchClient& client, std::string_view query);
// "/search.json?q={}&limit=5" with its own User-Agent. Source "Reddit".
std::vector<SearchResult> search_reddit(const SearchClient& client, std::string_view query);

// The readers of the four result pages, once parsed (the searches above fetch, then read).
std::vector<SearchResult> read_bing_page(const html::Document& page);
std::vector<SearchResult> read_duckduckgo_page(const html::Document& page);
std::vector<SearchResult> read_baidu_page(const html::Document& page);
// `site`: the origin put in front of relative links.
std::vector<SearchResult> read_sogou_page(const html::Document& page, std::string_view site);

}  // namespace quenlow::services::search
