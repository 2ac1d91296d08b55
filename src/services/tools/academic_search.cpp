// AcademicSearch: the nine scholarly sources at once, merged by DOI, as a numbered list.
#include <nlohmann/json.hpp>

#include "services/search/academic_sources.h"
#include "services/tools/schema.h"
#include "services/tools/search_listing.h"
#include "services/tools/tool_args.h"
#include "services/tools/tool_context.h"
#include "services/tools/tool_objects.h"

namespace quenlow::services::tools {
namespace {

constexpr std::uint64_t kDefaultResults = 10;

class AcademicSearchTool final : public Tool {
 public:
  std::string_view name() const override { return "AcademicSearch"; }
  std::string_view description() const override {
    return "Searches academic literature across 9 free scholarly sources (arXiv, CrossRef, "
           "OpenAlex, Semantic Scholar, PubMed, Europe PMC, DBLP, DOAJ, Zenodo). Returns papers "
           "with title, authors, year, venue, DOI, citation count, abstract, and link. Use it for "
           "research questions, finding papers by topic/title/DOI, or literature review.";
  }
  json::Value input_schema() const override {
    json::Value max_results =
        property("integer", "Maximum number of results to return. Default: 10.");
    max_results["default"] = kDefaultResults;
    return object_schema(
        {{"query", property("string",
                            "The academic search query, e.g. a research topic, paper title, or "
                            "DOI")},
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
    const search::AcademicLists lists = search::search_academic_sources(
        *query, {.endpoints = search::Endpoints::from_environment(), .cancel = context.cancel});
    const search::Papers papers = search::merge_papers(lists, static_cast<std::size_t>(limit));
    if (papers.empty()) return "No academic results found.";
    return search_listing(papers);
  }
};

}  // namespace

const Tool& academic_search_tool() {
  static const AcademicSearchTool kTool;
  return kTool;
}

}  // namespace quenlow::services::tools
