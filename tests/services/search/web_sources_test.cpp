/*
 * Checks the parsers for the web search pages and for the JSON services of Wikipedia, GitHub,
 * Hacker News and Reddit. A typical test serves a recorded answer, runs one search function
 * through a SearchClient, compares the hits and then looks at the request that was sent. The
 * fixtures contain entries with missing or odd fields, so the expected rows show what each source
 * skips, keeps or fills in. Failures and block pages must come out as an empty list, never as an
 * exception.
 */
#include "services/search/web_sources.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "db/test_support.h"
#include "source_fixture.h"

namespace quenlow::services::search {
namespace {

using testing::fixture;
using testing::SourceTest;

// One hit as "title | url | snippet | source".
std::string row(const SearchResult& hit) {
  // Empty fields still leave their separators, so a missing title shows as a row that starts with
  // " | ".
  return hit.title + " | " + hit.url + " | " + hit.snippet + " | " + hit.source;
}

std::vector<std::string> rows(const std::vector<SearchResult>& hits) {
  std::vector<std::string> out;
  for (const auto& hit : hits) out.push_back(row(hit));
  return out;
}

using WebSources = SourceTest;

// Results 3 and 7 are skipped but still count towards the ten, so eight hits remain and no later
// result moves up. Only the link is required: result 5 is kept without a title and result 6
// without a snippet.
TEST_F(WebSources, BingExaminesTheFirstTenResultsAndSkipsThoseWithoutALink) {
  serve("/bing/search", "bing.html", "text/html; charset=utf-8");
  const auto hits = search_bing(client(), "rust 中");
  EXPECT_EQ(rows(hits), (std::vector<std::string>{
                            "Result 1 & more | https://example.com/1 | Snippet 1\u00A0with bold "
                            "words | Bing",
                            "Result 2 & more | https://example.com/2 | Snippet 2\u00A0with bold "
                            "words | Bing",
                            "Result 4 & more | https://example.com/4 | Snippet 4\u00A0with bold "
                            "words | Bing",
                            " | https://example.com/5 | Snippet 5\u00A0with bold words | Bing",
                            "Result 6 & more | https://example.com/6 |  | Bing",
                            "Result 8 & more | https://example.com/8 | Snippet 8\u00A0with bold "
                            "words | Bing",
                            "Result 9 & more | https://example.com/9 | Snippet 9\u00A0with bold "
                            "words | Bing",
                            "Result 10 & more | https://example.com/10 | Snippet 10\u00A0with "
                            "bold words | Bing",
                        }));
  const auto requests = requests_to("/bing/search");
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].query, "q=rust+%E4%B8%AD&count=10");
}

// Links and snippets are collected as two separate lists and matched by index. One absent snippet
// therefore shifts the ones after it up by a place.
TEST_F(WebSources, DuckDuckGoPairsLinksAndSnippetsByPosition) {
  serve("/duckduckgo/html/", "duckduckgo.html", "text/html");
  const auto hits = search_duckduckgo(client(), "rust");
  ASSERT_EQ(hits.size(), 9u);  // ten links examined, the empty one skipped
  // The link is passed on as the page has it, without a scheme and still wrapped in the redirect
  // address.
  EXPECT_EQ(row(hits[0]),
            "DDG result 1 | //duckduckgo.com/l/?uddg=https%3A%2F%2Fddg1.example&rut=abc | "
            "Snippet 1 | DuckDuckGo");
  // The second result has no snippet of its own, so it takes the third's.
  EXPECT_EQ(hits[1].snippet, "Snippet 3");
  // The titles jump from 3 to 5, so the fourth link is the one skipped. It used up one of the ten,
  // and the last hit is result 10.
  EXPECT_EQ(hits[2].title, "DDG result 3");
  EXPECT_EQ(hits[3].title, "DDG result 5");
  EXPECT_EQ(hits[8].title, "DDG result 10");
  EXPECT_EQ(requests_to("/duckduckgo/html/")[0].query, "q=rust");
}

// Unlike Bing, skipped entries do not count here: results 2, 6 and 9 are passed over, and the
// search goes on to result 11 until it has ten links. A result nested in another becomes a hit of
// its own after the outer one, with its own snippet, here an empty one.
TEST_F(WebSources, BaiduTakesTenDistinctLinksAndVisitsNestedResults) {
  serve("/baidu/s", "baidu.html", "text/html; charset=utf-8");
  const auto hits = search_baidu(client(), "rust");
  EXPECT_EQ(rows(hits), (std::vector<std::string>{
                            "外层 | http://www.baidu.com/link?url=outer | 外层摘要 | Baidu",
                            "内层 | http://www.baidu.com/link?url=inner |  | Baidu",
                            "百度结果 1 | http://www.baidu.com/link?url=r1 | 摘要 1 | Baidu",
                            "百度结果 3 | http://www.baidu.com/link?url=r3 | 摘要 3 | Baidu",
                            "百度结果 4 | http://www.baidu.com/link?url=r4 | 摘要 4 | Baidu",
                            "百度结果 5 | http://www.baidu.com/link?url=dup | 摘要 5 | Baidu",
                            "百度结果 7 | http://www.baidu.com/link?url=r7 | 摘要 7 | Baidu",
                            "百度结果 8 | http://www.baidu.com/link?url=r8 | 摘要 8 | Baidu",
                            "百度结果 10 | http://www.baidu.com/link?url=r10 | 摘要 10 | Baidu",
                            "百度结果 11 | http://www.baidu.com/link?url=r11 | 摘要 11 | Baidu",
                        }));
  // The request asks for 20 results, which leaves spare ones to replace those skipped on the way
  // to ten.
  EXPECT_EQ(requests_to("/baidu/s")[0].query, "wd=rust&rn=20");
}

// The served content type names no charset, so the titles come out right only if the page's own
// declaration is followed. Ten hits are drawn from twelve results, since 4 and 5 are skipped
// without counting.
TEST_F(WebSources, SogouDecodesItsGbkPageAndCompletesRelativeLinks) {
  serve("/sogou/web", "sogou.html", "text/html");
  const auto hits = search_sogou(client(), "rust");
  ASSERT_EQ(hits.size(), 10u);
  // The link is completed with the real Sogou site, although the page came from the loopback
  // server: the site address is kept apart from the request base.
  EXPECT_EQ(row(hits[0]), "搜狗结果1 | https://www.sogou.com/link?url=abc1 | 简介1 | Sogou");
  EXPECT_EQ(hits[1].url, "https://s2.example/page");
  EXPECT_EQ(hits[2].url, "HTTP://s3.example/");     // a scheme in any letter case stays as it is
  EXPECT_EQ(hits[3].title, "搜狗结果6");            // an empty href and an empty title were skipped
  EXPECT_EQ(hits[4].url, "https://cdn.example/x");  // a link without its scheme takes https:
  EXPECT_EQ(hits[5].url, "https://www.sogou.com/link?url=abc8");  // relative to the site's root
  EXPECT_EQ(hits[9].title, "搜狗结果12");
  EXPECT_EQ(requests_to("/sogou/web")[0].query, "query=rust");
}

// The 403 is not treated as a failure. The block page is parsed like any other, no result element
// matches, and nothing is logged because the request itself succeeded.
TEST_F(WebSources, APageWithoutResultsGivesNothingAndLogsNothing) {
  const std::string block = "<html><body><h1>Verify you are human</h1></body></html>";
  for (const char* path : {"/bing/search", "/duckduckgo/html/", "/baidu/s", "/sogou/web"}) {
    server_.add("GET", path, fakes::ScriptedResponse::text(403, block, "text/html"));
  }
  db::testing::LogCapture logs({"quenlow::services::search"});
  EXPECT_TRUE(search_bing(client(), "q").empty());
  EXPECT_TRUE(search_duckduckgo(client(), "q").empty());
  EXPECT_TRUE(search_baidu(client(), "q").empty());
  EXPECT_TRUE(search_sogou(client(), "q").empty());
  EXPECT_TRUE(logs.lines().empty());
}

// The searches run one after another, so the log lines follow the order of the calls. The four
// JSON sources fail just as the pages do but leave no line.
TEST_F(WebSources, AFailedRequestIsLoggedByTheHtmlSourcesOnly) {
  const SearchClient refused({.endpoints = Endpoints::on_origin(testing::refused_origin())});
  db::testing::LogCapture logs({"quenlow::services::search"});
  EXPECT_TRUE(search_bing(refused, "q").empty());
  EXPECT_TRUE(search_duckduckgo(refused, "q").empty());
  EXPECT_TRUE(search_baidu(refused, "q").empty());
  EXPECT_TRUE(search_sogou(refused, "q").empty());
  EXPECT_TRUE(search_wikipedia(refused, "q", "en").empty());
  EXPECT_TRUE(search_github(refused, "q").empty());
  EXPECT_TRUE(search_hacker_news(refused, "q").empty());
  EXPECT_TRUE(search_reddit(refused, "q").empty());
  const auto lines = logs.lines();
  // This has to stop the test on a mismatch, because the loop below indexes four lines.
  ASSERT_EQ(lines.size(), 4u);
  const char* labels[] = {"Bing", "DuckDuckGo", "Baidu", "Sogou"};
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_TRUE(lines[i].starts_with("quenlow::services::search: " + std::string(labels[i]) +
                                     " failed: Failed to connect to 127.0.0.1"))
        << lines[i];
  }
}

// Spaces in a title become underscores in the link, while brackets and Chinese characters stay
// unescaped. Only the match markup is removed from a snippet; other tags and entities remain as
// they are. An entry without a title is still kept, with a link that ends at "/wiki/".
TEST_F(WebSources, WikipediaLinksTitlesAndStripsTheMatchMarkup) {
  serve("/wikipedia/en/w/api.php", "wikipedia_en.json");
  serve("/wikipedia/zh/w/api.php", "wikipedia_zh.json");
  EXPECT_EQ(rows(search_wikipedia(client(), "rust lang", "en")),
            (std::vector<std::string>{
                "Rust (programming language) | "
                "https://en.wikipedia.org/wiki/Rust_(programming_language) | Rust is a "
                "&quot;multi-paradigm&quot; <b>general-purpose</b> language | Wikipedia(en)",
                "Rust | https://en.wikipedia.org/wiki/Rust | Rust is an iron oxide | "
                "Wikipedia(en)",
                " | https://en.wikipedia.org/wiki/ |  | Wikipedia(en)",
                "Rust Belt | https://en.wikipedia.org/wiki/Rust_Belt | the Rust Belt | "
                "Wikipedia(en)",
                "Rust (video game) | https://en.wikipedia.org/wiki/Rust_(video_game) | a game | "
                "Wikipedia(en)",
            }));
  // The language picks both the API path and the host of the links, and it appears in the source
  // name.
  EXPECT_EQ(
      rows(search_wikipedia(client(), "rust", "zh")),
      (std::vector<std::string>{"铁锈 (编程语言) | https://zh.wikipedia.org/wiki/铁锈_(编程语言) | "
                                "Rust是一种编程语言 | Wikipedia(zh)"}));
  EXPECT_EQ(requests_to("/wikipedia/en/w/api.php")[0].query,
            "action=query&list=search&srsearch=rust+lang&format=json&srlimit=5");
}

// Items are not filtered here: the one without html_url is kept with an empty address.
// interleave_results drops such hits later.
TEST_F(WebSources, GitHubSendsItsAcceptHeaderAndKeepsEveryItem) {
  serve("/github/search/repositories", "github.json");
  EXPECT_EQ(rows(search_github(client(), "rust")),
            (std::vector<std::string>{
                "rust-lang/rust | https://github.com/rust-lang/rust | Empowering everyone to "
                "build reliable and efficient software. | GitHub",
                "example/no-description | https://github.com/example/no-description |  | GitHub",
                "example/no-page |  | no html_url | GitHub",
            }));
  const auto request = requests_to("/github/search/repositories")[0];
  EXPECT_EQ(request.query, "q=rust&per_page=5");
  EXPECT_EQ(request.header("Accept"), "application/vnd.github.v3+json");
}

// The body is valid JSON and the status is not looked at, so it is the absent list of items that
// makes the result empty.
TEST_F(WebSources, GitHubWithoutItemsGivesNothing) {
  server_.add("GET", "/github/search/repositories",
              fakes::ScriptedResponse::json(403, R"({"message":"API rate limit exceeded"})"));
  EXPECT_TRUE(search_github(client(), "rust").empty());
}

TEST_F(WebSources, HackerNewsLinksItemPagesAndCutsTexts) {
  serve("/hn-search/api/v1/search", "hacker_news.json");
  const auto hits = search_hacker_news(client(), "rust");
  ASSERT_EQ(hits.size(), 5u);
  // The text is cut at 200 characters, not bytes: 150 letters and 50 Chinese characters, which
  // take 300 bytes in UTF-8.
  std::string expected_snippet = std::string(150, 'x');
  for (int i = 0; i < 50; ++i) expected_snippet += "中";
  EXPECT_EQ(row(hits[0]), "Show HN: a story | https://news.ycombinator.com/item?id=40000001 | " +
                              expected_snippet + " | HackerNews");
  // The id is used only when it is a string. A numeric one leaves the link without an id, but the
  // hit stays.
  EXPECT_EQ(row(hits[1]),
            "Numeric id | https://news.ycombinator.com/item?id= | a comment | "
            "HackerNews");
  EXPECT_EQ(hits[2].snippet, "");  // a null story text wins over the comment
  EXPECT_EQ(hits[3].title, "");
  EXPECT_EQ(hits[4].snippet, "fifth");
  EXPECT_EQ(requests_to("/hn-search/api/v1/search")[0].query, "query=rust&hitsPerPage=5");
}

// A link is the site address followed by the permalink, so an entry without one gets the bare
// site. The snippet is cut at 200 characters, as for Hacker News.
TEST_F(WebSources, RedditSendsItsOwnUserAgent) {
  serve("/reddit/search.json", "reddit.json");
  EXPECT_EQ(rows(search_reddit(client(), "rust")),
            (std::vector<std::string>{
                "Rust 2024 | https://www.reddit.com/r/rust/comments/abc/rust_2024/ | " +
                    std::string(200, 'y') + " | Reddit",
                " | https://www.reddit.com |  | Reddit",
                "No permalink | https://www.reddit.com |  | Reddit",
            }));
  const auto request = requests_to("/reddit/search.json")[0];
  EXPECT_EQ(request.query, "q=rust&limit=5");
  // This replaces the desktop browser's User-Agent that SearchClient sends by default.
  EXPECT_EQ(request.header("User-Agent"), "Quenlow/0.1");
}

// The status is 200, so only the failed JSON parse tells this page from a real answer.
TEST_F(WebSources, AnAnswerThatIsNotJsonGivesNothing) {
  server_.add("GET", "/reddit/search.json",
              fakes::ScriptedResponse::text(200, "<html>blocked</html>", "text/html"));
  EXPECT_TRUE(search_reddit(client(), "rust").empty());
}

}  // namespace
}  // namespace quenlow::services::search
