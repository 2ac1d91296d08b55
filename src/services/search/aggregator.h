// The web search: eighteen sources at once (nine web, nine scholarly), merged by rank.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "services/search/search_client.h"
#include "services/search/web_sources.h"

namespace quenlow::services::search {

inline constexpr std::size_t kAllSources = 18;

// Asks the eighteen sources (Bing, DuckDuckGo, Baidu, Sogou, Wikipedia en and zh, GitHub,
// Hacker News, Reddit, then the scholarly nine as SearchResults) at once through one search
// client built with `options`, and merges their lists with interleave_results. The query goes
// out unchanged. Never fails; lasts as long as the slowest source. Blocks the calling thread.
std::vector<SearchResult> search_all_sources(std::string_view query, std::size_t max_results,
                                             const SearchClientOptions& options);

// Rank 0 of every list in list order, then rank 1, …: a hit with an empty url or a url taken
// already (exact text) is skipped; the merge stops as soon as `max` hits are taken, so a limit
// of 0 takes one.
std::vector<SearchResult> interleave_results(std::vector<std::vector<SearchResult>> lists,
                                             std::size_t max);

}  // namespace quenlow::services::search
