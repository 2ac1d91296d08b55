// The web and image search commands.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/command_spec.h"
#include "records/command_results.h"
#include "support/json/record.h"

namespace quenlow::commands::search {

// Without `maxResults`, at most 20 results.
struct WebSearchArgs {
  std::string query;
  std::optional<std::uint64_t> max_results;

  static constexpr auto json_record() {
    return json::record("WebSearchArgs", json::field("query", &WebSearchArgs::query),
                        json::field("maxResults", &WebSearchArgs::max_results));
  }
};

// Without `count`, at most 10 results.
struct ImageSearchArgs {
  std::string query;
  std::optional<std::uint64_t> count;

  static constexpr auto json_record() {
    return json::record("ImageSearchArgs", json::field("query", &ImageSearchArgs::query),
                        json::field("count", &ImageSearchArgs::count));
  }
};

// The eighteen sources' hits merged (search_all_sources), at most maxResults, else 20.
std::vector<records::SearchResult> web_search(const WebSearchArgs& args);
// The image hits among the first `count` (else 10) elements of one results page.
std::vector<records::ImageSearchResult> image_search_cmd(const ImageSearchArgs& args);

// The area's rows.
std::span<const core::CommandSpec> command_table();

}  // namespace quenlow::commands::search
