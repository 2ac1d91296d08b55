// WebSearch: the eighteen sources at once, merged, as a numbered list of links.
#include <nlohmann/json.hpp>

#include "services/search/aggregator.h"
#include "services/tools/schema.h"
#include "services/tools/search_listing.h"
#include "services/tools/tool_args.h"
#include "services/tools/tool_context.h"
#include "services/tools/tool_objects.h"

namespace quenlow::services::tools {
namespace {

constexpr std::uint64_t kDefaultResults = 10;

class WebSearchTool final : public Tool {
 public:
  std::string_view name() const override { return "WebSearch"; }
  std::string_view description() const override {
    return "Searches the internet for information (Bing, DuckDuckGo, Baidu, Sogou, Wikipedia, "
           "GitHub, Hacker News, Reddit, plus academic sources). Returns search results with "
           "titles, URLs, and snippets. Use it FIRST to research unfamiliar technologies, APIs, "
           "frameworks, errors, or facts before answering — never answer from uncertain memory "
           "when you can search.";
  }
  json::Value input_schema() const override {
    json::Value max_results =
        property("integer", "Maximum number of results to return. Default: 10.");
    max_results["default"] = kDefaultResults;
    return object_schema({{"query", property("string", "The search query")},
                          {"max_results", std::move(max_results)}},
                         {"query"});
  }
  bool is_read_only() const override { return true; }

 protected:
  std::string run(const json::Value& args, const ToolContext& context) const override {
    const std::string* query = string_arg(args, "query");
    if (query == nullptr) throw ToolError("query is required");
    const std::uint64_t limit =
        non_negative_integer_arg(args, "max_results").value_or(kDefaultResults);
    const auto hits = search::search_all_sources(
        *query, static_cast<std::size_t>(limit),
        {.endpoints = search::Endpoints::from_environment(), .cancel = context.cancel});
    if (hits.empty()) return "No search results found.";
    return search_listing(hits);
  }
};

}  // namespace

const Tool& web_search_tool() {
  static const WebSearchTool kTool;
  return kTool;
}

}  // namespace quenlow::services::tools
