// AcademicSearch: the nine scholarly sources at once, merged by DOI, as a numbered list.

#include "services/search/academic_sources.h"
#include "services/tools/search_listing.h"
#include "services/tools/tool_context.h"
#include "services/tools/tool_objects.h"
#include "services/tools/tool_row.h"

namespace quenlow::services::tools {
namespace {

constexpr std::uint64_t kDefaultResults = 10;

constexpr std::string_view kAcademicSearchDescription =
    "Searches academic literature across 9 free scholarly sources (arXiv, CrossRef, "
    "OpenAlex, Semantic Scholar, PubMed, Europe PMC, DBLP, DOAJ, Zenodo). Returns papers "
    "with title, authors, year, venue, DOI, citation count, abstract, and link. Use it for "
    "research questions, finding papers by topic/title/DOI, or literature review.";

// The call's arguments as read from JSON. The member pointers in json_record tie each key to its
// field, so renaming a field leaves the key unchanged, while a new field needs an entry there to
// be described.
struct AcademicSearchArgs {
  std::string query;
  // The initializer is what remains when a call gives no limit, so the 10 in the description below
  // has to match kDefaultResults.
  std::uint64_t max_results = kDefaultResults;

  static constexpr auto json_record() {
    return json::record(
        "AcademicSearchArgs",
        json::field("query", &AcademicSearchArgs::query)
            .describe("The academic search query, e.g. a research topic, paper title, or DOI")
            .required("query is required"),
        json::field("max_results", &AcademicSearchArgs::max_results)
            .describe("Maximum number of results to return. Default: 10.")
            .offers_default());
  }
};

std::string academic_search(const AcademicSearchArgs& args, const ToolContext& context) {
  // The endpoints are taken from the environment on each call, and the context's cancel signal is
  // passed on to the search.
  const search::AcademicLists lists = search::search_academic_sources(
      args.query, {.endpoints = search::Endpoints::from_environment(), .cancel = context.cancel});
  // The limit goes to the merge alone; the search is not told of it and so gathers its lists
  // regardless of max_results.
  const search::Papers papers =
      search::merge_papers(lists, static_cast<std::size_t>(args.max_results));
  // Finding nothing is an ordinary text answer, not an error.
  if (papers.empty()) return "No academic results found.";
  return search_listing(papers);
}

}  // namespace

// constinit makes the build fail unless the object can be initialized at compile time, so other
// static objects may use it whatever the order of start-up.
constinit const Tool kAcademicSearchTool =
    tool<&academic_search>("AcademicSearch", kAcademicSearchDescription, kReadOnly);

}  // namespace quenlow::services::tools
