/*
 * Queries web and scholarly sources in parallel and folds their ranked lists into one list of
 * hits. Each source becomes a task that writes to a slot fixed beforehand, so the order of the
 * result does not depend on which source answers first. Scholarly papers are first reduced to
 * plain search results, so that one merge can treat all lists alike. The merge must wait until the
 * tasks have finished, because they write into the lists it then consumes.
 */
#include "services/search/aggregator.h"

#include <algorithm>
#include <functional>
#include <unordered_set>

#include "services/search/academic_sources.h"
#include "services/search/fan_out.h"

namespace quenlow::services::search {
namespace {

// Authors, year, venue, citations and DOI have no field in the result; they survive only as far as
// AcademicPaper::make wrote them into the snippet. Without the DOI, the later merge can compare
// these papers by url alone.
std::vector<SearchResult> as_results(const Papers& papers) {
  std::vector<SearchResult> out;
  out.reserve(papers.size());
  for (const AcademicPaper& paper : papers) {
    out.push_back(
        {.title = paper.title, .url = paper.url, .snippet = paper.snippet, .source = paper.source});
  }
  return out;
}

}  // namespace

std::vector<SearchResult> search_all_sources(std::string_view query, std::size_t max_results,
                                             const SearchClientOptions& options) {
  using WebSource = std::vector<SearchResult> (*)(const SearchClient&, std::string_view);
  using PaperSource = Papers (*)(const SearchClient&, std::string_view);
  static constexpr WebSource kWeb[] = {&search_bing, &search_duckduckgo, &search_baidu,
                                       &search_sogou};
  // Kept apart from kWeb so that the two Wikipedia tasks, whose function also takes a language,
  // can take the slots in between.
  static constexpr WebSource kWebAfterWikipedia[] = {&search_github, &search_hacker_news,
                                                     &search_reddit};
  static constexpr PaperSource kScholarly[] = {
      &search_arxiv,  &search_crossref,  &search_openalex, &search_semantic_scholar,
      &search_pubmed, &search_europepmc, &search_dblp,     &search_doaj,
      &search_zenodo,
  };

  const SearchClient client(options);
  // Slots 0-3 go to kWeb, 4-5 to Wikipedia, 6-8 to kWebAfterWikipedia and 9-17 to kScholarly, 18
  // in all. Adding a source means raising kAllSources too, or the last slot lies past the end.
  std::vector<std::vector<SearchResult>> lists(kAllSources);
  std::vector<std::function<void()>> tasks;
  std::size_t at = 0;
  for (WebSource source : kWeb) {
    // The slot number is taken when the lambda is built, on the calling thread, so numbering
    // follows the loops and not the tasks' timing.
    tasks.emplace_back([&, source, slot = at++] { lists[slot] = source(client, query); });
  }
  for (std::string_view language : {"en", "zh"}) {
    tasks.emplace_back(
        [&, language, slot = at++] { lists[slot] = search_wikipedia(client, query, language); });
  }
  for (WebSource source : kWebAfterWikipedia) {
    tasks.emplace_back([&, source, slot = at++] { lists[slot] = source(client, query); });
  }
  for (PaperSource source : kScholarly) {
    tasks.emplace_back(
        [&, source, slot = at++] { lists[slot] = as_results(source(client, query)); });
  }
  run_all(tasks);
  return interleave_results(std::move(lists), max_results);
}

std::vector<SearchResult> interleave_results(std::vector<std::vector<SearchResult>> lists,
                                             std::size_t max) {
  std::size_t depth = 0;
  for (const auto& list : lists) depth = std::max(depth, list.size());
  std::vector<SearchResult> out;
  std::unordered_set<std::string> taken;
  // With lists [a, b] and [a, c], rank 0 gives a and skips the second a, then rank 1 gives b and
  // c.
  for (std::size_t rank = 0; rank < depth; ++rank) {
    for (auto& list : lists) {
      if (rank >= list.size()) continue;
      SearchResult& hit = list[rank];
      if (hit.url.empty() || taken.contains(hit.url)) continue;
      // The url is copied into the set before the hit is moved out on the next line; the other way
      // round, an emptied url could be recorded.
      taken.insert(hit.url);
      out.push_back(std::move(hit));
      if (out.size() >= max) return out;
    }
  }
  return out;
}

}  // namespace quenlow::services::search
