/*
 * Runs web and image searches through the search services, supplying default counts and the
 * endpoints to ask.
 */
#include "commands/search.h"

#include "core/command.h"
#include "services/search/aggregator.h"
#include "services/search/image_search.h"

namespace quenlow::commands::search {

namespace web = services::search;

constexpr std::uint64_t kDefaultResults = 20;
constexpr std::uint64_t kDefaultImageElements = 10;

constexpr core::CommandSpec kCommands[] = {
    core::command<&web_search>("web_search", core::kAsync),
    core::command<&image_search_cmd>("image_search_cmd", core::kAsync),
};

std::vector<records::SearchResult> web_search(const WebSearchArgs& args) {
  // The endpoints are taken from the environment on every call, not kept between calls. An
  // explicit maxResults of 0 stays 0; only a missing one becomes 20.
  return web::search_all_sources(
      args.query, static_cast<std::size_t>(args.max_results.value_or(kDefaultResults)),
      {.endpoints = web::Endpoints::from_environment()});
}

std::vector<records::ImageSearchResult> image_search_cmd(const ImageSearchArgs& args) {
  // The count limits the page elements looked at, so fewer images may come back than were asked
  // for.
  return web::image_search(args.query,
                           static_cast<std::size_t>(args.count.value_or(kDefaultImageElements)),
                           {.endpoints = web::Endpoints::from_environment()});
}

std::span<const core::CommandSpec> command_table() {
  return kCommands;
}

}  // namespace quenlow::commands::search
