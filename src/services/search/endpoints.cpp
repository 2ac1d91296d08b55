/*
 * Builds the table of base addresses that the sources prefix to their requests and links. The
 * public table is the starting point; a test origin, when the environment names one, overwrites
 * the request bases and leaves the link bases alone. Nothing is cached here, so each call to read
 * the environment builds a fresh table. Wikipedia's bases stay templates until a language is
 * filled in.
 */
#include "services/search/endpoints.h"

#include <cstdlib>

namespace quenlow::services::search {

Endpoints Endpoints::standard() {
  // Designated initializers must follow the order in which the struct declares its members. A
  // member left out would be an empty string, so a new one needs its line here.
  return Endpoints{
      .bing = "https://cn.bing.com",
      .bing_images = "https://cn.bing.com",
      .duckduckgo = "https://html.duckduckgo.com",
      .baidu = "https://www.baidu.com",
      .sogou = "https://www.sogou.com",
      .wikipedia_api = "https://{}.wikipedia.org",
      .github_api = "https://api.github.com",
      .hacker_news_search = "https://hn.algolia.com",
      .reddit = "https://www.reddit.com",
      .arxiv = "https://export.arxiv.org",
      .crossref = "https://api.crossref.org",
      .openalex = "https://api.openalex.org",
      .semantic_scholar = "https://api.semanticscholar.org",
      .eutils = "https://eutils.ncbi.nlm.nih.gov",
      .europepmc_api = "https://www.ebi.ac.uk",
      .dblp = "https://dblp.org",
      .doaj_api = "https://doaj.org",
      .zenodo_api = "https://zenodo.org",
      .sogou_site = "https://www.sogou.com",
      .wikipedia_site = "https://{}.wikipedia.org",
      .hacker_news_site = "https://news.ycombinator.com",
      .reddit_site = "https://www.reddit.com",
      .pubmed_site = "https://pubmed.ncbi.nlm.nih.gov",
      .europepmc_site = "https://europepmc.org",
      .doaj_site = "https://doaj.org",
      .zenodo_site = "https://zenodo.org",
      .doi_resolver = "https://doi.org",
      .doi_host = "doi.org",
  };
}

Endpoints Endpoints::on_origin(std::string_view origin) {
  std::string base(origin);
  while (!base.empty() && base.back() == '/') base.pop_back();
  // Whatever is not overwritten below keeps its public address. That is intended for link bases,
  // but a new request base needs its own line here, or its requests would still go to the public
  // service.
  Endpoints out = standard();
  out.bing = base + "/bing";
  // The public table has one host for web and image search; separate segments let a fake server
  // tell the two apart.
  out.bing_images = base + "/bing-images";
  out.duckduckgo = base + "/duckduckgo";
  out.baidu = base + "/baidu";
  out.sogou = base + "/sogou";
  // The "{}" must survive here, since with_language fills it in later, giving for example
  // "/wikipedia/en".
  out.wikipedia_api = base + "/wikipedia/{}";
  out.github_api = base + "/github";
  out.hacker_news_search = base + "/hn-search";
  out.reddit = base + "/reddit";
  out.arxiv = base + "/arxiv";
  out.crossref = base + "/crossref";
  out.openalex = base + "/openalex";
  out.semantic_scholar = base + "/semantic-scholar";
  out.eutils = base + "/eutils";
  out.europepmc_api = base + "/europepmc";
  out.dblp = base + "/dblp";
  out.doaj_api = base + "/doaj";
  out.zenodo_api = base + "/zenodo";
  return out;
}

Endpoints Endpoints::from_environment() {
  const char* origin = std::getenv(kSearchOriginVariable);
  // getenv gives null for an unset variable, so that test comes before the dereference. An empty
  // value counts as unset; it would otherwise produce bases without a host, such as "/bing".
  if (origin == nullptr || *origin == '\0') return standard();
  return on_origin(origin);
}

std::string with_language(std::string_view base_template, std::string_view language) {
  std::string out(base_template);
  const std::size_t at = out.find("{}");
  if (at != std::string::npos) out.replace(at, 2, language);
  return out;
}

}  // namespace quenlow::services::search
