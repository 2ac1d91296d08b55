/*
 * Runs the web and image search commands against a local fake server and compares the complete
 * reply text. The fixture points the search origin variable at that server and scripts one page of
 * web hits and one of image hits, so the way from HTML to the JSON answer is covered without a
 * real search engine.
 */
#include "commands/search.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "command_fixture.h"
#include "fakes/fake_server.h"
#include "services/search/endpoints.h"

namespace quenlow::commands {
namespace {

class SearchCommands : public CommandFixture {
 protected:
  void SetUp() override {
    // Has to be set before a command runs, and TearDown removes it so that later tests do not ask
    // a server that is gone.
    setenv(services::search::kSearchOriginVariable, server_.base_url().c_str(), 1);
    server_.add("GET", "/bing/search",
                fakes::ScriptedResponse::text(
                    200,
                    "<li class=b_algo><h2><a href='https://a.example/1'>One</a></h2>"
                    "<div class=b_caption><p>first</p></div></li>"
                    "<li class=b_algo><h2><a href='https://a.example/2'>Two</a></h2></li>",
                    "text/html"));
    // The second link has no m attribute and gives no hit. The first has a width but no height,
    // which is answered as null.
    server_.add("GET", "/bing-images/images/search",
                fakes::ScriptedResponse::text(
                    200,
                    "<a class=iusc m='{\"t\":\"Cat\",\"murl\":\"https://i.example/c.jpg\","
                    "\"purl\":\"https://p.example/c\",\"mw\":640}'></a><a class=iusc></a>",
                    "text/html"));
  }
  void TearDown() override { unsetenv(services::search::kSearchOriginVariable); }

  fakes::FakeServer server_;
};

TEST_F(SearchCommands, WebSearchAnswersTheMergedHits) {
  EXPECT_EQ(invoke("web_search", R"({"query":"rust"})"),
            R"(ok [{"title":"One","url":"https://a.example/1","snippet":"first","source":"Bing"},)"
            R"({"title":"Two","url":"https://a.example/2","snippet":"","source":"Bing"}])");
  EXPECT_EQ(
      invoke("web_search", R"({"query":"rust","maxResults":0})"),
      R"(ok [{"title":"One","url":"https://a.example/1","snippet":"first","source":"Bing"}])");
}

TEST_F(SearchCommands, ImageSearchAnswersTheHits) {
  EXPECT_EQ(invoke("image_search_cmd", R"({"query":"cat"})"),
            R"(ok [{"title":"Cat","url":"https://i.example/c.jpg","thumbnail":"",)"
            R"("source_url":"https://p.example/c","hostname":"p.example","width":640,)"
            R"("height":null}])");
  EXPECT_EQ(invoke("image_search_cmd", R"({"query":"cat","count":0})"), "ok []");
}

// Arguments are decoded before any search starts. The count is unsigned, so -1 is refused instead
// of being wrapped or raised to 0.
TEST_F(SearchCommands, ArgumentsAreChecked) {
  EXPECT_EQ(invoke("web_search", "{}"),
            "err invalid args `query` for command `web_search`: command web_search missing "
            "required key query");
  EXPECT_EQ(invoke("image_search_cmd", R"({"query":"cat","count":-1})"),
            "err invalid args `count` for command `image_search_cmd`: invalid value: integer "
            "`-1`, expected u64");
}

}  // namespace
}  // namespace quenlow::commands
