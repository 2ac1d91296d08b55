// The joint scholarly search and the merge of its lists.
#include <functional>
#include <unordered_set>

#include "services/search/academic_sources.h"
#include "services/search/fan_out.h"
#include "support/text/case_map.h"

namespace quenlow::services::search {

AcademicLists search_academic_sources(std::string_view query, const SearchClientOptions& options) {
  using Source = Papers (*)(const SearchClient&, std::string_view);
  // Position ties a source to its list: kSources[i] fills lists[i]. merge_papers walks the lists
  // in this order, so at equal rank the earlier source's copy of a paper wins. A missing entry
  // would leave a null pointer to be called.
  static constexpr Source kSources[kAcademicSources] = {
      &search_arxiv,  &search_crossref,  &search_openalex, &search_semantic_scholar,
      &search_pubmed, &search_europepmc, &search_dblp,     &search_doaj,
      &search_zenodo,
  };
  const SearchClient client(options);
  AcademicLists lists;
  std::vector<std::function<void()>> tasks;
  for (std::size_t i = 0; i < kAcademicSources; ++i) {
    // The index is captured by value because the loop goes on changing it; the rest is captured by
    // reference, so run_all must not return before its last task. Each task writes a slot of its
    // own, which makes a lock unnecessary.
    tasks.emplace_back([&, i] { lists[i] = kSources[i](client, query); });
  }
  run_all(tasks);
  return lists;
}

Papers merge_papers(const AcademicLists& lists, std::size_t limit) {
  std::size_t depth = 0;
  for (const Papers& list : lists) depth = std::max(depth, list.size());
  Papers merged;
  std::unordered_set<std::string> taken;
  for (std::size_t rank = 0; rank < depth; ++rank) {
    for (const Papers& list : lists) {
      if (rank >= list.size()) continue;
      const AcademicPaper& paper = list[rank];
      if (paper.title.empty() || paper.url.empty()) continue;
      // DOI "10.1000/AB" and "10.1000/ab" both give "doi:10.1000/ab" and count as one paper. The
      // prefixes keep the two kinds of key apart, so a paper with a DOI never matches one known by
      // its url alone.
      std::string key = paper.doi ? "doi:" + text::to_lower(*paper.doi) : "u:" + paper.url;
      if (!taken.insert(std::move(key)).second) continue;
      merged.push_back(paper);
      if (merged.size() >= limit) return merged;
    }
  }
  return merged;
}

}  // namespace quenlow::services::search
