// WebSearch, AcademicSearch and WebFetch against loopback servers; the search services are
// reached through QUENLOW_SEARCH_ORIGIN, and WebFetch reaches loopback pages through
// QUENLOW_WEBFETCH_ALLOW_PRIVATE.
#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "fakes/fake_server.h"
#include "fakes/gzip_body.h"
#include "services/search/endpoints.h"
#include "services/search/web_request.h"
#include "services/tools/tool_fixture.h"
#include "services/tools/tool_objects.h"

namespace quenlow::services::tools {
namespace {

using fakes::ScriptedResponse;
using Json = nlohmann::json;

// Sends the search services to a fake server by way of environment variables. These belong to the
// whole process, so TearDown removes both to keep them from the next test. The server is a member,
// so it already has its address when SetUp runs, and each test starts with an empty request list.
class WebTools : public testing::ToolTest {
 protected:
  void SetUp() override {
    setenv(search::kSearchOriginVariable, server_.base_url().c_str(), 1);
    allow_private("1");
  }
  void TearDown() override {
    unsetenv(search::kSearchOriginVariable);
    unsetenv(search::kFetchAllowPrivateVariable);
  }

  static void allow_private(const char* allowance) {
    setenv(search::kFetchAllowPrivateVariable, allowance, 1);
  }

  void page(const std::string& path, const std::string& html) {
    server_.add("GET", path, ScriptedResponse::text(200, html, "text/html; charset=utf-8"));
  }
  ToolResult fetch(const Json& args) { return run_tool(kWebFetchTool, args); }

  fakes::FakeServer server_;
};

// Two hits: the first has a snippet and square brackets inside its title, the second has no
// snippet at all.
constexpr std::string_view kBingPage =
    "<ol><li class=\"b_algo\"><h2><a href=\"https://a.example/1\">First [hit]</a></h2>"
    "<div class=\"b_caption\"><p>Line one</p></div></li>"
    "<li class=\"b_algo\"><h2><a href=\"https://a.example/2\">Second</a></h2></li></ol>";

TEST_F(WebTools, WebSearchListsTheMergedHitsByteForByte) {
  page("/bing/search", std::string(kBingPage));
  server_.add("GET", "/github/search/repositories",
              ScriptedResponse::json(200, R"({"items":[{"full_name":"o/r",)"
                                          R"("html_url":"https://github.com/o/r",)"
                                          R"("description":"multi\nline"}]})"));
  const ToolResult result = run_tool(kWebSearchTool, {{"query", "rust"}});
  ASSERT_TRUE(result.ok()) << result.text();
  // Hits are interleaved by rank: Bing's first, GitHub's first, then Bing's second. Brackets in a
  // title and a newline in a description pass through unchanged, and a hit without a snippet keeps
  // its line with only the indent.
  EXPECT_EQ(result.text(),
            "1. [First [hit]](https://a.example/1)\n   Line one\n   Source: Bing\n\n"
            "2. [o/r](https://github.com/o/r)\n   multi\nline\n   Source: GitHub\n\n"
            "3. [Second](https://a.example/2)\n   \n   Source: Bing\n\n");
  // The services without a scripted page were asked too. Their failures cost only their own hits,
  // not the search.
  EXPECT_EQ(server_.requests().size(), 18u);  // PubMed stops at its failed id search
}

TEST_F(WebTools, WebSearchLimits) {
  page("/bing/search", std::string(kBingPage));
  // Zero is raised to one entry. The other values, apart from 1, all give 2, which is everything
  // the fake page holds, so these rows show that odd types and negative numbers neither fail nor
  // shorten the list, not what the default limit is.
  for (const auto& [value, count] : std::vector<std::pair<Json, std::size_t>>{
           {0, 1}, {1, 1}, {3.5, 2}, {-2, 2}, {"5", 2}, {true, 2}, {nullptr, 2}, {1000, 2}}) {
    const ToolResult result = run_tool(kWebSearchTool, {{"query", "rust"}, {"max_results", value}});
    // Each entry opens one bracket for its link, and the first title holds one more: two entries
    // give 3 - 1 = 2, a single entry 2 - 1 = 1.
    const auto entries = static_cast<std::size_t>(
        std::count(result.text().begin(), result.text().end(), '[') - 1);  // "[hit]" adds one
    EXPECT_EQ(entries, count) << value;
  }
}

TEST_F(WebTools, SearchToolsNeedAStringQuery) {
  for (const Tool* tool : {&kWebSearchTool, &kAcademicSearchTool}) {
    for (const Json& args : {Json::object(), Json{{"query", 5}}, Json{{"query", nullptr}}}) {
      const ToolResult result = run_tool(*tool, args);
      EXPECT_FALSE(result.ok());
      EXPECT_EQ(result.text(), "query is required");
    }
  }
  // The query is checked before any service is contacted.
  EXPECT_TRUE(server_.requests().empty());
}

TEST_F(WebTools, NothingFoundIsANormalResult) {
  // Every service answers the fake's 404 text.
  const ToolResult web = run_tool(kWebSearchTool, {{"query", ""}});
  // An empty string is still a string, so it passes the check that refuses a missing query, and
  // finding nothing counts as success.
  EXPECT_TRUE(web.ok());
  EXPECT_EQ(web.text(), "No search results found.");
  const ToolResult academic = run_tool(kAcademicSearchTool, {{"query", ""}});
  EXPECT_TRUE(academic.ok());
  EXPECT_EQ(academic.text(), "No academic results found.");
}

TEST_F(WebTools, AcademicSearchKeepsADoiOnceWhateverItsCase) {
  server_.add(
      "GET", "/crossref/works",
      ScriptedResponse::json(200, R"({"message":{"items":[{"title":["From Crossref"],)"
                                  R"("DOI":"10.1000/ABC","URL":"https://c.example/1"}]}})"));
  server_.add("GET", "/openalex/works",
              ScriptedResponse::json(
                  200, R"({"results":[{"title":"From OpenAlex",)"
                       R"("doi":"https://doi.org/10.1000/abc","id":"https://o.example/1"},)"
                       R"({"title":"Second","id":"https://o.example/2"}]})"));
  const ToolResult result = run_tool(kAcademicSearchTool, {{"query", "q"}});
  ASSERT_TRUE(result.ok());
  // The Crossref entry keeps its DOI as the service spelled it. "Second" has no DOI to compare and
  // moves up to number 2.
  EXPECT_EQ(result.text(),
            "1. [From Crossref](https://c.example/1)\n   doi:10.1000/ABC. \n   Source: CrossRef\n\n"
            "2. [Second](https://o.example/2)\n   \n   Source: OpenAlex\n\n");
}

TEST_F(WebTools, WebFetchAnswersTitleUrlAndTheLongestText) {
  // The article alone gives "HelloWorld", 10 characters, while the whole body gives 19, so the
  // body wins, menu and footer included. Neighbouring elements are joined without a space; the
  // line break and indent before "Foot" shrink to one.
  page("/doc",
       "<html><head><title>  The Title </title></head><body><nav>Menu</nav>"
       "<article><p>Hello</p><p>World</p></article><footer>\n  Foot\n</footer></body>"
       "</html>");
  const ToolResult result = fetch({{"url", server_.url("/doc")}});
  ASSERT_TRUE(result.ok()) << result.text();
  EXPECT_EQ(result.text(),
            "Title: The Title\nURL: " + server_.url("/doc") + "\n\nMenuHelloWorld Foot");
}

TEST_F(WebTools, WebFetchPages) {
  struct Case {
    std::string name;
    std::string html;
    std::string expected;  // after "URL: …\n\n" unless it starts with "Title:"
  };
  // A missing title reads "Untitled", but a blank one stays empty. Plain text and JSON have their
  // white space collapsed like HTML, even inside the JSON. In the longest-candidate row the body's
  // 340 characters beat the inner div's 40; in the row after it the html element is itself a
  // candidate, and its text takes in the title, so "TB" beats "B".
  const std::vector<Case> cases = {
      {"no title", "<p>only text</p>", "Title: Untitled"},
      {"empty title", "<title> </title><p>x</p>", "Title: \n"},
      {"plain text", "just\n\n  words", "just words"},
      {"json", R"({"a": [1,  2]})", R"({"a": [1, 2]})"},
      {"longest candidate wins",
       "<body>" + std::string(300, 'b') + "<div class=content>" + std::string(40, 'c') +
           "</div></body>",
       std::string(300, 'b') + std::string(40, 'c')},
      {"candidate outside the body",
       "<html class=content><head><title>T</title></head><body>B</body></html>", "TB"},
      {"white space only", "<body> <p>\u00A0</p> </body>", "  \u00A0  "},
  };
  for (const auto& row : cases) {
    page("/p", row.html);
    const ToolResult result = fetch({{"url", server_.url("/p")}});
    ASSERT_TRUE(result.ok()) << row.name << ": " << result.text();
    // The form of the expected text picks the check: with "Title:" the start of the result is
    // compared, otherwise everything after the first blank line, which ends the header.
    if (row.expected.starts_with("Title:")) {
      EXPECT_TRUE(result.text().starts_with(row.expected)) << row.name << ": " << result.text();
    } else {
      const std::size_t blank = result.text().find("\n\n");
      EXPECT_EQ(result.text().substr(blank + 2), row.expected) << row.name;
    }
  }
}

// The limit counts characters, not bytes: the Chinese page is 6 characters in 18 bytes of UTF-8,
// and a limit of 2 keeps two whole characters.
TEST_F(WebTools, WebFetchCutsInCharacters) {
  page("/twelve", "<p>xxxxxxxxxxxx</p>");
  page("/five", "<p>xxxxx</p>");
  page("/chinese", "<p>中文字符很长</p>");
  // Returns the part after the header, so the rows below compare only the cut text and its note.
  auto content = [&](const std::string& path, const Json& limit) {
    const ToolResult result = fetch({{"url", server_.url(path)}, {"max_length", limit}});
    return result.text().substr(result.text().find("\n\n") + 2);
  };
  EXPECT_EQ(content("/twelve", 5), "xxxxx...\n[content truncated, 12 total chars]");
  // Zero is a real limit that leaves only the note, not a request for the default.
  EXPECT_EQ(content("/twelve", 0), "...\n[content truncated, 12 total chars]");
  // A text exactly as long as the limit is not cut and gets no note.
  EXPECT_EQ(content("/five", 5), "xxxxx");
  EXPECT_EQ(content("/chinese", 2), "中文...\n[content truncated, 6 total chars]");
  // Fractions, negative numbers, strings and null are ignored in favour of a default, which is
  // large enough for all 12 characters.
  for (const Json& fallback : {Json(2.5), Json(-1), Json("100"), Json(nullptr)}) {
    EXPECT_EQ(content("/twelve", fallback), "xxxxxxxxxxxx") << fallback;
  }
}

TEST_F(WebTools, WebFetchFailures) {
  server_.add("GET", "/gone", ScriptedResponse::text(404, "<p>not here</p>", "text/html"));
  // 599 has no standard reason phrase, so the message has to fill that place with a placeholder.
  server_.add("GET", "/teapot", ScriptedResponse::text(599, "", "text/html"));
  ScriptedResponse to_file;
  to_file.status = 302;
  to_file.headers = {{"Location", "file:///etc/passwd"}};
  server_.add("GET", "/to-file", to_file);
  const std::vector<std::pair<Json, std::string>> cases = {
      {Json::object(), "url is required"},
      {{{"url", 7}}, "url is required"},
      {{{"url", "file:///etc/passwd"}},
       "Failed to fetch URL: unsupported URL scheme \"file\": only http and https are allowed"},
      {{{"url", "ftp://example.com/x"}},
       "Failed to fetch URL: unsupported URL scheme \"ftp\": only http and https are allowed"},
      {{{"url", server_.url("/gone")}}, "HTTP error: 404 Not Found"},
      {{{"url", server_.url("/teapot")}}, "HTTP error: 599 <unknown status code>"},
  };
  for (const auto& [args, error] : cases) {
    const ToolResult result = fetch(args);
    EXPECT_FALSE(result.ok()) << args;
    EXPECT_EQ(result.text(), error) << args;
  }
  // A word without a scheme is not a usable URL. Only the start of the message is compared, which
  // leaves the wording of the cause free.
  const ToolResult bare = fetch({{"url", "bareword"}});
  EXPECT_FALSE(bare.ok());
  EXPECT_TRUE(bare.text().starts_with("Failed to fetch URL: ")) << bare.text();
  // The given URL is plain http here; the file: target appears only in the redirect, and following
  // it must fail as well.
  const ToolResult redirected = fetch({{"url", server_.url("/to-file")}});
  EXPECT_FALSE(redirected.ok());
  EXPECT_TRUE(redirected.text().starts_with("Failed to fetch URL: ")) << redirected.text();
}

TEST_F(WebTools, WebFetchFollowsRedirectsAndShowsTheGivenUrl) {
  ScriptedResponse moved;
  moved.status = 301;
  // The relative Location is resolved against the first URL. The result still names the URL the
  // caller gave, not the one that answered.
  moved.headers = {{"Location", "/final"}};
  server_.add("GET", "/start", moved);
  page("/final", "<title>Final</title><p>arrived</p>");
  const ToolResult result = fetch({{"url", server_.url("/start")}});
  ASSERT_TRUE(result.ok()) << result.text();
  EXPECT_EQ(result.text(), "Title: Final\nURL: " + server_.url("/start") + "\n\narrived");
}

TEST_F(WebTools, WebFetchDecodesAGbkPage) {
  // The charset in the Content-Type header decides the decoding: these bytes are not valid UTF-8,
  // and each pair makes one character, in the title as well as in the body.
  server_.add("GET", "/gbk",
              ScriptedResponse::text(200, "<title>\xD6\xD0\xCE\xC4</title><p>\xB0\xD7</p>",
                                     "text/html; charset=gbk"));
  EXPECT_EQ(fetch({{"url", server_.url("/gbk")}}).text(),
            "Title: 中文\nURL: " + server_.url("/gbk") + "\n\n白");
}

TEST_F(WebTools, AnEndlessBodyStopsAtTheCap) {
  ScriptedResponse endless;
  endless.headers = {{"Content-Type", "text/plain"}};
  // Each block is one word of 65,535 letters and a space, 64 KiB in all, so collapsing white space
  // removes nothing between blocks and the character count stays predictable.
  const std::string block = std::string(64 * 1024 - 1, 'a') + " ";
  for (int i = 0; i < 256; ++i) endless.writes.push_back({block, {}, ""});  // 16 MiB
  server_.add("GET", "/endless", endless);
  // The body is twice the cap. The reported total is 128 * 65,536 - 1 = 8,388,607, one less than
  // the bytes read because the last block's trailing space is trimmed.
  const ToolResult result = fetch({{"url", server_.url("/endless")}, {"max_length", 10}});
  ASSERT_TRUE(result.ok()) << result.text();
  // The page is the first 8 MiB: 128 blocks, collapsed to 128 words.
  EXPECT_TRUE(result.text().ends_with("...\n[content truncated, " +
                                      std::to_string(128 * 64 * 1024 - 1) + " total chars]"))
      << result.text().substr(result.text().size() - 60);
}

// A gzip page of a few hundred kilobytes that inflates to 256 MiB is read as far as the cap as
// it arrives.
TEST_F(WebTools, ACompressedPageStopsAtTheCapAsItInflates) {
  ScriptedResponse bomb;
  bomb.headers = {{"Content-Type", "text/html"}, {"Content-Encoding", "gzip"}};
  bomb.body = fakes::gzip_repeated("<title>Bomb</title><p>", 'a', std::size_t{256} << 20);
  // The compressed body stays under 1 MiB, so a limit on the bytes received would never be
  // reached; only one on the inflated bytes can end the read.
  ASSERT_LT(bomb.body.size(), 1U << 20);
  server_.add("GET", "/bomb", bomb);
  const ToolResult result = fetch({{"url", server_.url("/bomb")}, {"max_length", 10}});
  ASSERT_TRUE(result.ok()) << result.text();
  // The cap counts the markup too. The opening tags and title take 22 bytes, and every later byte
  // is one character of text, so the total is the cap less 22.
  const std::size_t kept = search::kMaxBodyBytes - std::string("<title>Bomb</title><p>").size();
  EXPECT_EQ(result.text(), "Title: Bomb\nURL: " + server_.url("/bomb") + "\n\naaaaaaaaaa...\n" +
                               "[content truncated, " + std::to_string(kept) + " total chars]");
}

// Without the variable WebFetch reaches public addresses only, judged after name resolution and
// on every hop, and says which address it refused; the variable allows every address ("1") or
// the addresses and blocks it lists.
TEST_F(WebTools, WebFetchRefusesAddressesThatAreNotPublic) {
  // The page is really there, so a fetch that got past the address check would succeed and be
  // noticed.
  page("/doc", "<title>Doc</title><p>local</p>");
  const std::string port = std::to_string(server_.port());
  unsetenv(search::kFetchAllowPrivateVariable);
  // The IPv4 address wrapped in IPv6 form is judged, and named in the message, as the IPv4 address
  // inside it. Rows without a port need no server, because the refusal comes before any
  // connection.
  const std::vector<std::pair<std::string, std::string>> refused = {
      {server_.url("/doc"), "127.0.0.1 is not a public address (loopback)"},
      {"http://[::1]:" + port + "/doc", "::1 is not a public address (loopback)"},
      {"http://[::ffff:127.0.0.1]:" + port + "/doc",
       "127.0.0.1 is not a public address (loopback)"},
      {"http://0.0.0.0:" + port + "/doc", "0.0.0.0 is not a public address (unspecified)"},
      {"http://169.254.169.254/latest/meta-data/",
       "169.254.169.254 is not a public address (link-local)"},
      {"http://10.0.0.1/", "10.0.0.1 is not a public address (private)"},
      {"http://172.16.5.4/", "172.16.5.4 is not a public address (private)"},
      {"http://192.168.1.1/", "192.168.1.1 is not a public address (private)"},
      {"http://100.64.0.1/", "100.64.0.1 is not a public address (CGNAT)"},
      {"http://[fd00::1]/", "fd00::1 is not a public address (unique-local)"},
      {"http://[fe80::1]/", "fe80::1 is not a public address (link-local)"},
      {"http://224.0.0.1/", "224.0.0.1 is not a public address (multicast)"},
      {"http://[ff02::1]/", "ff02::1 is not a public address (multicast)"},
  };
  for (const auto& [url, why] : refused) {
    const ToolResult result = fetch({{"url", url}});
    EXPECT_FALSE(result.ok()) << url;
    EXPECT_EQ(result.text(), "Failed to fetch URL: refused to connect: " + why) << url;
  }
  const ToolResult by_name = fetch({{"url", "http://localhost:" + port + "/doc"}});
  EXPECT_TRUE(by_name.text().starts_with("Failed to fetch URL: refused to connect: "))
      << by_name.text();
  EXPECT_TRUE(server_.requests().empty());

  allow_private("1");
  EXPECT_EQ(fetch({{"url", server_.url("/doc")}}).text(),
            "Title: Doc\nURL: " + server_.url("/doc") + "\n\nlocal");
  allow_private("127.0.0.1");
  EXPECT_TRUE(fetch({{"url", server_.url("/doc")}}).ok());
  allow_private("10.0.0.0/8");
  EXPECT_EQ(
      fetch({{"url", server_.url("/doc")}}).text(),
      "Failed to fetch URL: refused to connect: 127.0.0.1 is not a public address (loopback)");
}

TEST_F(WebTools, WebFetchRefusesARedirectToLoopback) {
  page("/final", "<p>secret</p>");
  httplib::Server first;  // an allowed first hop on another address
  const std::string target = server_.url("/final");
  first.Get("/start", [&](const httplib::Request&, httplib::Response& response) {
    response.set_redirect(target);
  });
  // Binding before the thread starts makes the port known and keeps the fetch from running ahead
  // of it. The assertion also has to come before the thread, since returning with an unjoined
  // std::thread would end the process.
  const int port = first.bind_to_any_port("127.0.0.2");
  ASSERT_GT(port, 0);
  std::thread listening([&] { first.listen_after_bind(); });
  allow_private("127.0.0.2");
  const ToolResult result = fetch({{"url", "http://127.0.0.2:" + std::to_string(port) + "/start"}});
  // The server is stopped and its thread joined before the checks, while the handler's captured
  // target is still alive.
  first.stop();
  listening.join();
  EXPECT_FALSE(result.ok());
  EXPECT_EQ(
      result.text(),
      "Failed to fetch URL: refused to connect: 127.0.0.1 is not a public address (loopback)");
  // The second hop was refused before connecting, so the page was never requested.
  EXPECT_TRUE(server_.requests().empty());
}

TEST_F(WebTools, CancellationEndsAFetch) {
  ScriptedResponse held = ScriptedResponse::text(200, "never");
  held.gate = "never";
  server_.add("GET", "/held", held);
  // Waiting for the request to arrive makes the cancel land while the fetch is waiting for its
  // answer, not before it starts. No step of this test opens the gate, so the cancel is what ends
  // the call.
  std::thread canceller([this] {
    server_.wait_for_requests(1);
    context_.cancel.cancel();
  });
  const ToolResult result = fetch({{"url", server_.url("/held")}});
  canceller.join();
  EXPECT_EQ(result.text(), "Failed to fetch URL: request cancelled");
}

}  // namespace
}  // namespace quenlow::services::tools
