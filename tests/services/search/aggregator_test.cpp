/*
 * Checks how hits from many sources become one list. The InterleaveResults tests pass hand-made
 * lists straight to interleave_results, where every expected position can be worked out by hand.
 * The SearchAllSources tests run search_all_sources against the loopback server of SourceTest, so
 * requests, parsing and merging are exercised together. A source that fails or hangs must only
 * drop its own hits from the merge.
 */
#include "services/search/aggregator.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "source_fixture.h"

namespace quenlow::services::search {
namespace {

using testing::SourceTest;

// The title has to be built before url is moved from. That holds because the initializers in a
// braced list are evaluated from left to right.
SearchResult hit(std::string url, std::string source = "S") {
  return {.title = "t " + url, .url = std::move(url), .snippet = "", .source = std::move(source)};
}

std::vector<std::string> urls(const std::vector<SearchResult>& hits) {
  std::vector<std::string> out;
  for (const auto& one : hits) out.push_back(one.url);
  return out;
}

// Eighteen lists of three distinct hits each: "L{list}R{rank}".
std::vector<std::vector<SearchResult>> eighteen_lists() {
  std::vector<std::vector<SearchResult>> lists(kAllSources);
  for (std::size_t list = 0; list < kAllSources; ++list) {
    for (int rank = 0; rank < 3; ++rank) {
      lists[list].push_back(hit("L" + std::to_string(list) + "R" + std::to_string(rank)));
    }
  }
  return lists;
}

// A limit of 20 takes the 18 hits of rank 0 and then two of rank 1, while 10 stops inside rank 0.
// A limit above the supply returns what there is: 18 lists of 3 give 54.
TEST(InterleaveResults, TakesRankByRankInListOrder) {
  std::vector<std::string> expected;
  for (std::size_t list = 0; list < kAllSources; ++list) {
    expected.push_back("L" + std::to_string(list) + "R0");
  }
  std::vector<std::string> first_ten(expected.begin(), expected.begin() + 10);
  expected.push_back("L0R1");
  expected.push_back("L1R1");
  EXPECT_EQ(urls(interleave_results(eighteen_lists(), 20)), expected);
  EXPECT_EQ(urls(interleave_results(eighteen_lists(), 10)), first_ten);
  EXPECT_EQ(interleave_results(eighteen_lists(), 1000).size(), 54u);
}

// Rank 0 gives "shared" from the second list and c0, rank 1 gives b1 because "shared" is already
// taken, and rank 2 gives a2. Had the two skipped hits counted towards the limit of 4, a2 would be
// missing.
TEST(InterleaveResults, SkipsEmptyAndTakenUrlsWithoutCountingThem) {
  std::vector<std::vector<SearchResult>> lists = {
      {hit(""), hit("shared", "first"), hit("a2")},
      {hit("shared", "second"), hit("b1")},
      {hit("c0")},
  };
  const auto merged = interleave_results(lists, 4);
  EXPECT_EQ(urls(merged), (std::vector<std::string>{"shared", "c0", "b1", "a2"}));
  EXPECT_EQ(merged[0].source, "second");  // the lower rank wins, not the earlier list
}

// Zero acts like a limit of one: b is taken, then the merge stops before c. Without an acceptable
// hit the result is empty.
TEST(InterleaveResults, ALimitOfZeroTakesTheFirstAcceptableHit) {
  EXPECT_EQ(urls(interleave_results({{hit("")}, {hit("b")}, {hit("c")}}, 0)),
            (std::vector<std::string>{"b"}));
  EXPECT_TRUE(interleave_results({{hit("")}, {}}, 0).empty());
  EXPECT_TRUE(interleave_results({}, 5).empty());
}

using SearchAllSources = SourceTest;

// Twenty hits are one from each of the 18 sources plus a second one from the first two, which is
// why Bing and DuckDuckGo close the list.
TEST_F(SearchAllSources, MergesTheEighteenSourcesInTableOrder) {
  serve_all();
  const auto merged = search_all_sources("rust", 20, options());
  std::vector<std::string> sources;
  for (const auto& one : merged) sources.push_back(one.source);
  EXPECT_EQ(sources,
            (std::vector<std::string>{
                "Bing",          "DuckDuckGo", "Baidu",           "Sogou",  "Wikipedia(en)",
                "Wikipedia(zh)", "GitHub",     "HackerNews",      "Reddit", "arXiv",
                "CrossRef",      "OpenAlex",   "SemanticScholar", "PubMed", "EuropePMC",
                "DBLP",          "DOAJ",       "Zenodo",          "Bing",   "DuckDuckGo"}));
  EXPECT_EQ(merged[0].url, "https://example.com/1");
  EXPECT_EQ(merged[9].snippet.substr(0, 26), "Ada Lovelace, O'Brien, Pat");
}

TEST_F(SearchAllSources, AskTheSourcesAtOnce) {
  // Every answer is held until all eighteen first requests have arrived together.
  for (const auto& route : testing::served_routes()) {
    auto response =
        fakes::ScriptedResponse::text(200, testing::fixture(route.fixture), route.content_type);
    response.gate = "all";
    server_.add("GET", route.path, response);
  }
  // The release needs its own thread, since search_all_sources blocks below until its answers
  // come. Sources asked one after another would never bring the count to kAllSources, and the gate
  // would stay shut.
  std::thread releaser([this] {
    if (server_.wait_for_requests(kAllSources)) server_.release("all");
  });
  const auto merged = search_all_sources("rust", 100, options());
  releaser.join();
  // More than kAllSources requests may arrive, because PubMed has two routes, a search and a
  // summary.
  EXPECT_GE(server_.requests().size(), kAllSources);
  EXPECT_FALSE(merged.empty());
}

TEST_F(SearchAllSources, AHangingSourceEndsAtItsTimeOutAndTheOthersStay) {
  serve_all();
  auto held = fakes::ScriptedResponse::text(200, "never", "text/html");
  held.gate = "never";
  fakes::FakeServer hanging;
  hanging.add("GET", "/bing/search", held);
  SearchClientOptions settings = options();
  // Only Bing moves to the hanging server; the other endpoints still point at server_.
  settings.endpoints.bing = hanging.url("/bing");
  settings.timeout =
      std::chrono::seconds(5);  // long enough for the loopback sources on a busy machine
  // With a limit of 1 an answering Bing would take the only place, so a DuckDuckGo hit shows that
  // the merge moved on to the next list.
  const auto merged = search_all_sources("rust", 1, settings);
  ASSERT_EQ(merged.size(), 1u);
  EXPECT_EQ(merged[0].source, "DuckDuckGo");
}

TEST_F(SearchAllSources, EverySourceDownGivesNothing) {
  EXPECT_TRUE(
      search_all_sources("rust", 20, {.endpoints = Endpoints::on_origin(testing::refused_origin())})
          .empty());
}

}  // namespace
}  // namespace quenlow::services::search
