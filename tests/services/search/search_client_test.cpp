/*
 * Checks the HTTP layer beneath the search sources against scripted loopback servers. The open
 * call hands out the raw response stream and throws on failure, while get_page, get_text and
 * get_json turn a failure into an empty optional. The tests cover the time-out, cancellation,
 * logging, character decoding and the cap on body size, and finally how Endpoints moves requests
 * to another origin.
 */
#include "services/search/search_client.h"

#include <gtest/gtest.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <thread>

#include "db/test_support.h"
#include "fakes/fake_server.h"
#include "services/search/web_request.h"
#include "support/html/selector.h"
#include "support/http/status_text.h"
#include "support/text/charset.h"
#include "support/wait_limit.h"

namespace quenlow::services::search {
namespace {

using fakes::BodyWrite;
using fakes::FakeServer;
using fakes::ScriptedResponse;

// "白" and "中文" in GBK.
const std::string kGbkWords = "\xB0\xD7 \xD6\xD0\xCE\xC4";

SearchClient client_for(const FakeServer& server,
                        std::chrono::milliseconds timeout = std::chrono::milliseconds(12'000)) {
  return SearchClient({.endpoints = Endpoints::on_origin(server.base_url()), .timeout = timeout});
}

// A free port with nothing listening on it.
std::string refused_url() {
  int port = 0;
  {
    // The server lives only in this inner block. Leaving it closes the listener, so a connection
    // to the remembered port is refused at once instead of waiting for a time-out.
    FakeServer gone;
    port = gone.port();
  }
  return "http://127.0.0.1:" + std::to_string(port) + "/x";
}

// A User-Agent given with the request replaces the default one; the recorded requests are in
// sending order, so index 1 is the call with its own header.
TEST(SearchClient, SendsTheDesktopUserAgentUnlessTheRequestSetsItsOwn) {
  FakeServer server;
  server.add("GET", "/page", ScriptedResponse::json(200, "{}"));
  const SearchClient client = client_for(server);
  ASSERT_TRUE(client.get_json(server.url("/page")));
  ASSERT_TRUE(client.get_json(server.url("/page"), {{"User-Agent", "Quenlow/0.1"}}));
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].header("User-Agent"),
            "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
            "Chrome/120.0.0.0 Safari/537.36");
  EXPECT_EQ(requests[1].header("User-Agent"), "Quenlow/0.1");
}

// The answer is due after ten minutes and the client gives up after one second. The error must
// also report itself as a time-out, so that callers can tell it from a refused connection.
TEST(SearchClient, TheTimeOutEndsASlowResponse) {
  FakeServer server;
  ScriptedResponse slow = ScriptedResponse::text(200, "late");
  slow.delay = std::chrono::minutes(10);
  server.add("GET", "/slow", slow);
  const SearchClient client = client_for(server, std::chrono::seconds(1));
  const auto started = std::chrono::steady_clock::now();
  try {
    client.open(server.url("/slow"));
    ADD_FAILURE() << "answered";
  } catch (const http::Error& e) {
    EXPECT_TRUE(e.is_timeout()) << e.what();
  }
  // Ended by the one-second time-out, long before the answer would have come.
  EXPECT_LT(std::chrono::steady_clock::now() - started, kWaitLimit);
}

TEST(SearchClient, TheTimeOutCoversTheBody) {
  FakeServer server;
  ScriptedResponse trickle;
  trickle.headers = {{"Content-Type", "text/html"}};
  // The first piece goes out without delay and the second ten minutes later, so the time runs out
  // while the body is being read. The page is then absent as a whole; the "<p>start" already
  // received is not returned.
  trickle.writes = {{"<p>start", {}, ""}, {"</p>", std::chrono::minutes(10), ""}};
  server.add("GET", "/trickle", trickle);
  db::testing::LogCapture logs({"quenlow::services::search"});
  EXPECT_EQ(client_for(server, std::chrono::seconds(1)).get_page(server.url("/trickle"), "Bing"),
            std::nullopt);
  EXPECT_TRUE(logs.lines().empty());  // a body that cannot be read is not logged
}

// Both calls fail, yet only one line is logged, and it carries the label given to get_page ahead
// of the cause.
TEST(SearchClient, AFailedRequestIsLoggedUnderItsLabel) {
  FakeServer server;
  db::testing::LogCapture logs({"quenlow::services::search"});
  EXPECT_EQ(client_for(server).get_page(refused_url(), "Bing"), std::nullopt);
  EXPECT_EQ(client_for(server).get_page(refused_url(), ""), std::nullopt);
  const auto lines = logs.lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(lines[0].starts_with("quenlow::services::search: Bing failed: ")) << lines[0];
  EXPECT_NE(lines[0].find("Failed to connect to 127.0.0.1"), std::string::npos) << lines[0];
}

// The rows fix the order of precedence: a byte-order mark beats the header's charset, the header
// beats the page's meta, and an unknown header label falls through to the meta. Each row must end
// as the same two words.
TEST(SearchClient, PagesDecodeByTheirHeaderThenTheirMeta) {
  struct Case {
    std::string name;
    std::string content_type;
    std::string body;
  };
  const std::vector<Case> cases = {
      {"header", "text/html; charset=GBK", "<p>" + kGbkWords},
      {"meta", "text/html", "<meta charset=gb2312><p>" + kGbkWords},
      {"unknown header label", "text/html; charset=nonsense",
       "<meta http-equiv=Content-Type content='text/html; charset=gbk'><p>" + kGbkWords},
      {"byte-order mark", "text/html; charset=gbk",
       "\xEF\xBB\xBF<p>\xE7\x99\xBD \xE4\xB8\xAD\xE6\x96\x87"},
  };
  FakeServer server;
  for (const auto& row : cases) {
    // The same path is registered again for each row, so a row tests its own bytes only if the
    // newest answer is the one served.
    server.add("GET", "/page", ScriptedResponse::text(200, row.body, row.content_type));
    const auto page = client_for(server).get_page(server.url("/page"), "Baidu");
    ASSERT_TRUE(page) << row.name;
    const auto document = client_for(server).parse_page(*page);
    ASSERT_TRUE(document) << row.name;
    EXPECT_EQ(document->select_first(html::Selector::parse("p"))->text(), "白 中文") << row.name;
  }
}

// A 404 page comes back like any other. A caller that cares about the status has to use open and
// read it from the stream.
TEST(SearchClient, StatusIsNotLookedAt) {
  FakeServer server;
  server.add("GET", "/missing", ScriptedResponse::text(404, "<p>gone</p>", "text/html"));
  const SearchClient client = client_for(server);
  EXPECT_EQ(client.get_page(server.url("/missing"), "Bing"), "<p>gone</p>");
  http::ResponseStream stream = client.open(server.url("/missing"));
  EXPECT_EQ(http::status_text(stream.status()), "404 Not Found");
}

// Broken JSON and a refused connection look the same to the caller. Valid JSON under status 500 is
// still returned, so callers must check the shape of what they get.
TEST(SearchClient, JsonThatDoesNotParseOrArrivesIsNone) {
  FakeServer server;
  server.add("GET", "/bad", ScriptedResponse::json(200, "{\"a\":"));
  server.add("GET", "/good", ScriptedResponse::json(500, "{\"a\":[1]}"));
  const SearchClient client = client_for(server);
  EXPECT_EQ(client.get_json(server.url("/bad")), std::nullopt);
  EXPECT_EQ(client.get_json(refused_url()), std::nullopt);
  EXPECT_EQ(client.get_json(server.url("/good")), nlohmann::json::parse("{\"a\":[1]}"));
}

TEST(ReadBody, StopsAtTheCap) {
  FakeServer server;
  ScriptedResponse endless;
  // The body is 64 pieces of 65,536 bytes, about 4 MB. The cap of 100,000 falls inside the second
  // piece, which must be cut after 34,464 bytes.
  for (int i = 0; i < 64; ++i) endless.writes.push_back({std::string(64 * 1024, 'x'), {}, ""});
  server.add("GET", "/endless", endless);
  server.add("GET", "/exact", ScriptedResponse::text(200, std::string(1000, 'y')));
  http::Client client;
  http::ResponseStream stream = client.open(http::Request::get(server.url("/endless")));
  const Body body = read_body(stream, 100'000);
  EXPECT_TRUE(body.truncated);
  EXPECT_EQ(body.bytes, std::string(100'000, 'x'));
  http::ResponseStream exact = client.open(http::Request::get(server.url("/exact")));
  // A body exactly as long as the cap is complete: truncated means that bytes were left beyond it.
  const Body whole = read_body(exact, 1000);
  EXPECT_FALSE(whole.truncated);
  EXPECT_EQ(whole.bytes.size(), 1000u);
}

TEST(SearchClient, CancellationEndsTheRequestAtOnce) {
  FakeServer server;
  ScriptedResponse held = ScriptedResponse::text(200, "never");
  held.gate = "never";
  server.add("GET", "/held", held);
  runtime::CancellationToken cancel;
  const SearchClient client({.endpoints = Endpoints::standard(), .cancel = cancel});
  std::thread canceller([&] {
    // Waiting for the request first makes sure that the cancellation meets one already in flight,
    // not one that has yet to start.
    server.wait_for_requests(1);
    cancel.cancel();
  });
  EXPECT_EQ(client.get_text(server.url("/held")), std::nullopt);
  // The thread uses server and cancel by reference, so it must be joined before they go out of
  // scope.
  canceller.join();
}

// Request bases move under the new origin, with its trailing slash dropped. The site addresses
// used for building links keep their real hosts, so tests can expect genuine links in hits. The
// language is a path segment on a moved origin but a subdomain on the standard one.
TEST(Endpoints, OnOriginMovesTheRequestBasesOnly) {
  const Endpoints standard = Endpoints::standard();
  const Endpoints moved = Endpoints::on_origin("http://127.0.0.1:9/");
  EXPECT_EQ(moved.bing, "http://127.0.0.1:9/bing");
  EXPECT_EQ(with_language(moved.wikipedia_api, "zh"), "http://127.0.0.1:9/wikipedia/zh");
  EXPECT_EQ(with_language(standard.wikipedia_api, "zh"), "https://zh.wikipedia.org");
  EXPECT_EQ(moved.wikipedia_site, standard.wikipedia_site);
  EXPECT_EQ(moved.doi_resolver, "https://doi.org");
  EXPECT_EQ(moved.sogou_site, "https://www.sogou.com");
}

}  // namespace
}  // namespace quenlow::services::search
