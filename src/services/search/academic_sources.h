// The nine scholarly sources, their joint search, and the merge of their lists by DOI. Each
// source asks its service for six hits and answers at most six papers in the service's order;
// none fails (whatever goes wrong gives an empty list) and none logs.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>
#include <vector>

#include "services/search/academic_paper.h"
#include "services/search/search_client.h"

namespace quenlow::services::search {

using Papers = std::vector<AcademicPaper>;

Papers search_arxiv(const SearchClient& client, std::string_view query);
Papers search_crossref(const SearchClient& client, std::string_view query);
Papers search_openalex(const SearchClient& client, std::string_view query);
Papers search_semantic_scholar(const SearchClient& client, std::string_view query);
// Two requests, one after the other: the id search, then the summaries of the ids found.
Papers search_pubmed(const SearchClient& client, std::string_view query);
Papers search_europepmc(const SearchClient& client, std::string_view query);
Papers search_dblp(const SearchClient& client, std::string_view query);
Papers search_doaj(const SearchClient& client, std::string_view query);
Papers search_zenodo(const SearchClient& client, std::string_view query);

inline constexpr std::size_t kAcademicSources = 9;
using AcademicLists = std::array<Papers, kAcademicSources>;

// The nine lists of the sources above, in their order (arXiv … Zenodo), from a search client of
// its own built with `options`; the nine run at once and the call lasts as long as the slowest.
AcademicLists search_academic_sources(std::string_view query, const SearchClientOptions& options);

// The lists merged rank by rank (rank 0 of every list in order, then rank 1 …): a paper without
// title or url is skipped, a paper is kept once per key ("doi:" and its DOI lower-cased, else
// "u:" and its url), and the merge stops as soon as `limit` papers are taken (so 0 takes one).
Papers merge_papers(const AcademicLists& lists, std::size_t limit);

}  // namespace quenlow::services::search
