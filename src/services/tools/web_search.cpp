// WebSearch: the eighteen sources at once, merged, as a numbered list of links.

#include "services/search/aggregator.h"
#include "services/tools/search_listing.h"
#include "services/tools/tool_context.h"
#include "services/tools/tool_objects.h"
#include "services/tools/tool_row.h"

namespace quenlow::services::tools {
namespace {

// The schema text of `max_results` spells this number out as well, so the two have to change
// together.
constexpr std::uint64_t kDefaultResults = 10;

constexpr std::string_view kWebSearchDescription =
    "Searches the internet for information (Bing, DuckDuckGo, Baidu, Sogou, Wikipedia, "
    "GitHub, Hacker News, Reddit, plus academic sources). Returns search results with "
    "titles, URLs, and snippets. Use it FIRST to research unfamiliar technologies, APIs, "
    "frameworks, errors, or facts before answering — never answer from uncertain memory "
    "when you can search.";

struct WebSearchArgs {
  std::string query;
  // The initial value is the default itself: the reader leaves it in place when the argument is
  // absent or null.
  std::uint64_t max_results = kDefaultResults;

  static constexpr auto json_record() {
    return json::record("WebSearchArgs",
                        json::field("query", &WebSearchArgs::query)
                            .describe("The search query")
                            .required("query is required"),
                        json::field("max_results", &WebSearchArgs::max_results)
                            .describe("Maximum number of results to return. Default: 10.")
                            .offers_default());
  }
};

std::string web_search(const WebSearchArgs& args, const ToolContext& context) {
  // The endpoints are asked for on each call, and the run's cancellation token goes along so that
  // stopping the run can also end a search under way.
  const auto hits = search::search_all_sources(
      args.query, static_cast<std::size_t>(args.max_results),
      {.endpoints = search::Endpoints::from_environment(), .cancel = context.cancel});
  // Finding nothing is an ordinary answer to the model, not a ToolError.
  if (hits.empty()) return "No search results found.";
  return search_listing(hits);
}

}  // namespace

// No subject function is given, so the subject of a call keeps its default value; the read-only
// flag marks the tool as one that changes nothing.
constinit const Tool kWebSearchTool =
    tool<&web_search>("WebSearch", kWebSearchDescription, kReadOnly);

}  // namespace quenlow::services::tools
