// Web research: (1) parsing and reading a 2 MB results page against a bare gumbo parse of the
// same page (ratio; gumbo's own tree built and freed), and (2) the wall time of the eighteen-source
// search when every source answers after 200 ms on loopback (target: close to one delay).
#include <gumbo.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "fakes/fake_server.h"
#include "services/search/aggregator.h"
#include "services/search/web_sources.h"
#include "support/html/document.h"

namespace {

using Clock = std::chrono::steady_clock;
namespace search = quenlow::services::search;

// Reads a steady clock, so a change of the system time during a run cannot distort the result.
double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// A Bing-shaped results page of about `bytes` bytes.
std::string results_page(std::size_t bytes) {
  // Builds the page from a fixed head, as many numbered result entries as it takes, and a fixed
  // tail. The entries differ in nothing but their number, so the same `bytes` gives the same page
  // in each run.
  std::string page =
      "<!DOCTYPE html><html><head><meta charset=utf-8><title>q - Search</title>"
      "<style>.b_algo{margin:0}</style><script>var x = 1;</script></head><body><ol id=b_results>";
  // The size is tested before an entry is added, so the page ends up past `bytes` by at most one
  // entry and the closing tags; with `bytes` at 0 the head alone is already longer and no entry is
  // written.
  for (int i = 0; page.size() < bytes; ++i) {
    page += "<li class=\"b_algo\" data-id=\"" + std::to_string(i) +
            "\"><div class=\"b_tpcn\"><a class=\"tilk\" href=\"https://site" + std::to_string(i) +
            ".example/\"><div class=\"tpic\"><img src=\"data:,\" alt=\"\"></div><div "
            "class=\"tptxt\"><div class=\"tptt\">Site " +
            std::to_string(i) +
            "</div><cite>https://site.example › path › page</cite></div></a></div><h2><a "
            "href=\"https://site" +
            std::to_string(i) + ".example/page\" h=\"ID=SERP," + std::to_string(i) +
            "\">Result number " + std::to_string(i) +
            " &amp; its <strong>title</strong></a></h2><div class=\"b_caption\"><p "
            "class=\"b_lineclamp2\">A snippet with <strong>several</strong> words&nbsp;that "
            "describes result " +
            std::to_string(i) + " in two lines of text.</p></div></li>\n";
  }
  return page + "</ol></body></html>";
}

// Returns the fastest round in milliseconds, since other load on the machine can slow a round but
// not make it quicker. `run` is called on the same thread, and whatever it destroys before
// returning is part of its time.
template <typename Run>
double best_of(int rounds, Run run) {
  // Larger than a real round could take, so the first round replaces it; with `rounds` at 0 this
  // value itself is returned.
  double best = 1e300;
  for (int i = 0; i < rounds; ++i) {
    const auto start = Clock::now();
    run();
    best = std::min(best, ms_since(start));
  }
  return best;
}

void parse_bench() {
  // 2 << 20 is 2 097 152 bytes. The string outlives the three measurements, which matters because
  // gumbo's tree points into the text it parsed.
  const std::string page = results_page(2 << 20);
  std::size_t hits = 0;
  std::size_t tree_bytes = 0;
  const double bare = best_of(7, [&] {
    GumboOutput* output = gumbo_parse_with_options(&kGumboDefaultOptions, page.data(), page.size());
    gumbo_destroy_output(&kGumboDefaultOptions, output);
  });
  // The document is local to the lambda, so freeing it is timed too, just as the bare round
  // includes gumbo_destroy_output.
  const double ours = best_of(7, [&] {
    const auto document = quenlow::html::Document::parse(page);
    // Adds up over the seven rounds; the division by 7 in the first printf turns it back into a
    // count per round, so both numbers must change together. Using the count also keeps the
    // reading from being dropped as dead code.
    hits += search::read_bing_page(document).size();
  });
  // Parsing without reading, so its distance from `ours` is the cost of read_bing_page. The tree
  // size is assigned rather than summed, as each round parses the same page.
  const double parse_only = best_of(7, [&] {
    const auto document = quenlow::html::Document::parse(page);
    tree_bytes = document.memory_bytes();
  });
  std::printf("results page: %zu bytes, %zu results read per round\n", page.size(), hits / 7);
  std::printf("bare gumbo parse + free:           %8.1f ms\n", bare);
  std::printf("Document::parse (arena):           %8.1f ms\n", parse_only);
  std::printf("parse + read_bing_page (10 hits):  %8.1f ms  ratio %.2f\n", ours, ours / bare);
  std::printf("tree held by the document:         %8.1f MiB\n", tree_bytes / 1048576.0);
}

void aggregator_bench() {
  quenlow::fakes::FakeServer server;
  const char* paths[] = {"/bing/search",
                         "/duckduckgo/html/",
                         "/baidu/s",
                         "/sogou/web",
                         "/wikipedia/en/w/api.php",
                         "/wikipedia/zh/w/api.php",
                         "/github/search/repositories",
                         "/hn-search/api/v1/search",
                         "/reddit/search.json",
                         "/arxiv/api/query",
                         "/crossref/works",
                         "/openalex/works",
                         "/semantic-scholar/graph/v1/paper/search",
                         "/eutils/entrez/eutils/esearch.fcgi",
                         "/europepmc/europepmc/webservices/rest/search",
                         "/dblp/search/publ/api",
                         "/doaj/api/search/articles/q",
                         "/zenodo/api/records"};
  // Each path gets the same empty JSON object after 200 ms, so the waiting dominates and hardly
  // any time goes into parsing results.
  for (const char* path : paths) {
    auto response = quenlow::fakes::ScriptedResponse::json(200, "{}");
    response.delay = std::chrono::milliseconds(200);
    server.add("GET", path, response);
  }
  const search::SearchClientOptions options{.endpoints =
                                                search::Endpoints::on_origin(server.base_url())};
  // Five whole searches are timed one after another; one at a time would take 18 × 200 = 3600 ms
  // each, while sources asked side by side come near 200 ms.
  std::vector<double> runs;
  for (int i = 0; i < 5; ++i) {
    const auto start = Clock::now();
    search::search_all_sources("q", 20, options);
    runs.push_back(ms_since(start));
  }
  // Sorting puts the best run first and the worst last, with the median at index 5 / 2 = 2.
  std::sort(runs.begin(), runs.end());
  std::printf(
      "18 sources, each 200 ms late: median %.1f ms, best %.1f ms, worst %.1f ms "
      "(sum of the delays: 3600 ms)\n",
      runs[runs.size() / 2], runs.front(), runs.back());
}

}  // namespace

int main() {
  parse_bench();
  aggregator_bench();
  return 0;
}
