// The base addresses (scheme and host, no trailing "/") of every outside search service, in one
// table. Requests go to the request bases; hits link to the link bases, which stay the public
// sites even when the requests are pointed elsewhere.
#pragma once

#include <string>
#include <string_view>

namespace quenlow::services::search {

// The environment variable that points every request base at one origin (loopback fakes in
// tests): "http://127.0.0.1:PORT" puts Bing at "http://127.0.0.1:PORT/bing", and so on.
inline constexpr const char* kSearchOriginVariable = "QUENLOW_SEARCH_ORIGIN";

struct Endpoints {
  // Request bases.
  std::string bing;         // web search, China site
  std::string bing_images;  // image search
  std::string duckduckgo;   // HTML-only results
  std::string baidu;
  std::string sogou;
  std::string wikipedia_api;  // "{}" stands for the language code
  std::string github_api;
  std::string hacker_news_search;  // Algolia
  std::string reddit;
  std::string arxiv;
  std::string crossref;
  std::string openalex;
  std::string semantic_scholar;
  std::string eutils;  // NCBI E-utilities
  std::string europepmc_api;
  std::string dblp;
  std::string doaj_api;
  std::string zenodo_api;

  // Link bases.
  std::string sogou_site;      // put in front of relative Sogou links
  std::string wikipedia_site;  // "{}" stands for the language code
  std::string hacker_news_site;
  std::string reddit_site;
  std::string pubmed_site;
  std::string europepmc_site;
  std::string doaj_site;
  std::string zenodo_site;
  std::string doi_resolver;  // "https://doi.org"
  std::string doi_host;      // its host, for stripping resolver links from DOIs

  // The public services, all over https.
  static Endpoints standard();
  // standard(), with every request base moved under `origin` (one path segment per service).
  static Endpoints on_origin(std::string_view origin);
  // on_origin of kSearchOriginVariable when it is set and not empty, else standard().
  static Endpoints from_environment();
};

// `base_template` with its one "{}" replaced by `language` (as given).
std::string with_language(std::string_view base_template, std::string_view language);

}  // namespace quenlow::services::search
