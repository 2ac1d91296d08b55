// The image search: one results page of Bing's image search, read into image hits.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "records/command_results.h"
#include "services/search/search_client.h"

namespace quenlow::services::search {

// GET "/images/search?q={}&form=HDRSC2&first=1" through a search client built with `options`,
// then the first `count` "a.iusc" elements: each whose "m" attribute is a JSON object with a
// non-empty "murl" gives a hit. Any failure gives fewer hits or none; nothing is logged.
// Blocks the calling thread.
std::vector<records::ImageSearchResult> image_search(std::string_view query, std::size_t count,
                                                     const SearchClientOptions& options);

// The piece of `address` after its first "://" up to the next "/" (port and user information
// kept); empty without "://".
std::string url_host(std::string_view address);

}  // namespace quenlow::services::search
