/*
 * Supplies the search tests with recorded answers and with clients aimed at a loopback server. A
 * test first registers answers through serve or serve_all, then searches with client() or
 * options(), and may finally read what was asked through requests_to. The route table ties the
 * request paths to fixture files, and both serve_all and the aggregator tests walk through it.
 */
#include "source_fixture.h"

#include <fstream>
#include <sstream>

namespace quenlow::services::search::testing {

std::string fixture(std::string_view name) {
  // Binary mode keeps the bytes as stored, which matters for the page in GBK.
  std::ifstream in(std::string(QUENLOW_SEARCH_FIXTURES) + "/" + std::string(name),
                   std::ios::binary);
  // A missing file marks the test as failed but does not stop it; the caller goes on with an empty
  // text.
  if (!in) ADD_FAILURE() << "no fixture " << name;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string refused_origin() {
  int port = 0;
  {
    // The server is destroyed at the end of this block, which leaves its port without a listener.
    fakes::FakeServer gone;
    port = gone.port();
  }
  return "http://127.0.0.1:" + std::to_string(port);
}

const std::vector<ServedRoute>& served_routes() {
  // Built on the first call and kept for the rest of the run, so the returned reference stays
  // valid. The 20 entries are the 18 aggregated sources, PubMed's second request and the image
  // search. The DOAJ path contains the search word itself, so that route answers only a search for
  // "rust".
  static const std::vector<ServedRoute> kRoutes = {
      {"/bing/search", "bing.html", "text/html; charset=utf-8"},
      {"/duckduckgo/html/", "duckduckgo.html", "text/html"},
      {"/baidu/s", "baidu.html", "text/html; charset=utf-8"},
      {"/sogou/web", "sogou.html", "text/html"},  // GBK, declared only in the page
      {"/wikipedia/en/w/api.php", "wikipedia_en.json", "application/json"},
      {"/wikipedia/zh/w/api.php", "wikipedia_zh.json", "application/json"},
      {"/github/search/repositories", "github.json", "application/json; charset=utf-8"},
      {"/hn-search/api/v1/search", "hacker_news.json", "application/json"},
      {"/reddit/search.json", "reddit.json", "application/json"},
      {"/arxiv/api/query", "arxiv.xml", "application/atom+xml; charset=UTF-8"},
      {"/crossref/works", "crossref.json", "application/json"},
      {"/openalex/works", "openalex.json", "application/json"},
      {"/semantic-scholar/graph/v1/paper/search", "semantic_scholar.json", "application/json"},
      {"/eutils/entrez/eutils/esearch.fcgi", "pubmed_search.json", "application/json"},
      {"/eutils/entrez/eutils/esummary.fcgi", "pubmed_summary.json", "application/json"},
      {"/europepmc/europepmc/webservices/rest/search", "europepmc.json", "application/json"},
      {"/dblp/search/publ/api", "dblp.json", "application/json"},
      {"/doaj/api/search/articles/rust", "doaj.json", "application/json"},
      {"/zenodo/api/records", "zenodo.json", "application/json"},
      {"/bing-images/images/search", "bing_images.html", "text/html; charset=utf-8"},
  };
  return kRoutes;
}

// Returned by value, so a test can change one endpoint or the time-out without affecting later
// calls.
SearchClientOptions SourceTest::options() const {
  return {.endpoints = Endpoints::on_origin(server_.base_url())};
}

SearchClient SourceTest::client() const {
  return SearchClient(options());
}

void SourceTest::serve(const std::string& path, const std::string& fixture_name,
                       const std::string& content_type) {
  // The fixture is read here, not when the request comes, so a missing file shows up during the
  // test's setup.
  server_.add("GET", path, fakes::ScriptedResponse::text(200, fixture(fixture_name), content_type));
}

void SourceTest::serve_all() {
  for (const ServedRoute& route : served_routes()) {
    serve(route.path, route.fixture, route.content_type);
  }
}

// The path is compared without its query, which is recorded separately. The matches keep the
// server's order, and the list is empty if nothing was asked there, so a test may index it only
// after a search that sent the request.
std::vector<fakes::RecordedRequest> SourceTest::requests_to(std::string_view path) const {
  std::vector<fakes::RecordedRequest> out;
  for (auto& request : server_.requests()) {
    if (request.path == path) out.push_back(request);
  }
  return out;
}

}  // namespace quenlow::services::search::testing
