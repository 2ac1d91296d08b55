/*
 * Checks the image search from the request it sends to the JSON written for a hit, using one
 * recorded page served by the loopback server of SourceTest. The fixture mixes complete entries
 * with ones whose fields are absent or of the wrong type, so the tests pin down which entries are
 * dropped and which are kept with blanks. url_host, which cuts the host out of an address, is
 * tested directly.
 */
#include "services/search/image_search.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "source_fixture.h"
#include "support/json/io.h"

namespace quenlow::services::search {
namespace {

using ImageSearch = testing::SourceTest;

TEST_F(ImageSearch, ExaminesTheFirstCountElementsAndKeepsTheUsableOnes) {
  serve("/bing-images/images/search", "bing_images.html", "text/html; charset=utf-8");
  const auto hits = image_search("cute 猫", 10, options());
  ASSERT_EQ(hits.size(), 7u);  // ten examined, three without usable data
  EXPECT_EQ(json::write(hits[0]),
            R"({"title":"Cat on a mat","url":"https://img.example/cat.jpg","thumbnail":)"
            R"("https://tse.example/th?id=1","source_url":"https://pages.example:8080/cats/1",)"
            R"("hostname":"pages.example:8080","width":1920,"height":1080})");
  // Without a page address, source_url falls back to the image's own address, but hostname stays
  // empty instead of being taken from that fallback.
  EXPECT_EQ(json::write(hits[1]),
            R"({"title":"No page","url":"https://img.example/2.png","thumbnail":"",)"
            R"("source_url":"https://img.example/2.png","hostname":"","width":null,)"
            R"("height":null})");
  EXPECT_EQ(hits[2].hostname, "q.example?x=1");
  // A dimension is kept only if it is a non-negative whole number in the JSON. Anything else
  // becomes null without costing the hit, and 0 stays 0.
  EXPECT_EQ(hits[2].width, std::nullopt);   // "1920" as a string
  EXPECT_EQ(hits[2].height, std::nullopt);  // 1080.5
  EXPECT_EQ(hits[3].width, std::nullopt);   // -1
  EXPECT_EQ(hits[3].height, 0u);
  EXPECT_EQ(hits[4].title, "");  // a title that is no string
  EXPECT_EQ(hits[5].hostname, "t.example");
  EXPECT_EQ(hits[6].title, "Ninth");
  const auto request = requests_to("/bing-images/images/search")[0];
  EXPECT_EQ(request.query, "q=cute+%E7%8C%AB&form=HDRSC2&first=1");
}

// The count limits what is examined, not what is returned: the same page gives 7 hits at 10 and 9
// at 20.
TEST_F(ImageSearch, CountBoundsTheElementsExamined) {
  serve("/bing-images/images/search", "bing_images.html", "text/html; charset=utf-8");
  EXPECT_EQ(image_search("cat", 20, options()).size(), 9u);
  EXPECT_TRUE(image_search("cat", 0, options()).empty());
  EXPECT_EQ(server_.requests().size(), 2u);  // the request goes out even for 0
}

TEST_F(ImageSearch, AFailureGivesNothing) {
  EXPECT_TRUE(
      image_search("cat", 10, {.endpoints = Endpoints::on_origin(testing::refused_origin())})
          .empty());
  server_.add("GET", "/bing-images/images/search",
              fakes::ScriptedResponse::text(500, "<p>error</p>", "text/html"));
  EXPECT_TRUE(image_search("cat", 10, options()).empty());
}

TEST(UrlHost, IsThePieceAfterTheSchemeUpToTheFirstSlash) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", ""},
      {"no scheme/here", ""},
      {"https://example.com", "example.com"},
      {"https://example.com/a/b", "example.com"},
      {"http://user@host:8080/x", "user@host:8080"},
      {"https://host?q=1", "host?q=1"},
      {"https://a://b/c", "a"},
      {"ftp://files.example/", "files.example"},
  };
  for (const auto& [address, host] : cases) EXPECT_EQ(url_host(address), host) << address;
}

}  // namespace
}  // namespace quenlow::services::search
