/*
 * Checks the building blocks of paper search: the snippet and field limits applied by
 * AcademicPaper::make, tag lookup in XML text, author names from JSON, and abstracts rebuilt from
 * an index of words and their positions. Expected values are written out, so they pin exact
 * spacing and cut lengths.
 */
#include "services/search/academic_paper.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/json/json.h"
#include "support/text/utf8.h"

namespace quenlow::services::search {
namespace {

using Strings = std::vector<std::string>;

TEST(AcademicPaper, TheSnippetJoinsTheMetaPartsThenTheAbstract) {
  struct Case {
    std::string name;
    AcademicPaper paper;
    std::string snippet;
  };
  // Meta parts are joined by " | " and followed by ". " even when no abstract comes after, so a
  // lone year gives "1999. ". Without meta parts the abstract stands alone. Seven authors go in
  // and five show in the snippet. A citation count of 0 is kept as "cited:0", unlike an empty
  // text.
  const std::vector<Case> cases = {
      {"everything",
       AcademicPaper::make("T", "u", "S", "2020", {"A", "B", "C", "D", "E", "F", "G"}, "V", "D1",
                           12, "X"),
       "A, B, C, D, E | V | 2020 | cited:12 | doi:D1. X"},
      {"nothing",
       AcademicPaper::make("T", "u", "S", std::nullopt, {}, std::nullopt, std::nullopt,
                           std::nullopt, std::nullopt),
       ""},
      {"abstract only",
       AcademicPaper::make("T", "u", "S", std::nullopt, {}, std::nullopt, std::nullopt,
                           std::nullopt, "Only the abstract"),
       "Only the abstract"},
      {"meta without abstract",
       AcademicPaper::make("T", "u", "S", "1999", {}, std::nullopt, std::nullopt, std::nullopt,
                           std::nullopt),
       "1999. "},
      {"empty texts add nothing", AcademicPaper::make("T", "u", "S", "", {}, "", "", 0, ""),
       "cited:0. "},
  };
  for (const auto& row : cases) EXPECT_EQ(row.paper.snippet, row.snippet) << row.name;
}

TEST(AcademicPaper, KeepsSixAuthorsAndDropsEmptyTexts) {
  const AcademicPaper paper =
      AcademicPaper::make("T", "u", "arXiv", "", {"1", "2", "3", "4", "5", "6", "7"}, "", "",
                          std::nullopt, std::nullopt);
  // The paper keeps six of the seven authors, one more than a snippet shows.
  EXPECT_EQ(paper.authors, (Strings{"1", "2", "3", "4", "5", "6"}));
  EXPECT_EQ(paper.year, std::nullopt);
  EXPECT_EQ(paper.venue, std::nullopt);
  EXPECT_EQ(paper.doi, std::nullopt);
  EXPECT_EQ(paper.source, "arXiv");
}

TEST(AcademicPaper, CutsAreInCharacters) {
  std::string chinese;
  for (int i = 0; i < 451; ++i) chinese += "中";
  const AcademicPaper plain = AcademicPaper::make("T", "u", "S", std::nullopt, {}, std::nullopt,
                                                  std::nullopt, std::nullopt, chinese);
  EXPECT_EQ(text::char_count(plain.snippet), 450u);
  // With a long meta text the whole snippet is cut again at 500 characters.
  const AcademicPaper long_meta =
      AcademicPaper::make("T", "u", "S", std::nullopt, {std::string(60, 'a')}, std::nullopt,
                          std::nullopt, std::nullopt, chinese);
  // The meta text takes 60 characters and ". " two more, so with 450 from the abstract the snippet
  // would reach 512 before this cut.
  EXPECT_EQ(text::char_count(long_meta.snippet), 500u);
  EXPECT_TRUE(long_meta.snippet.starts_with(std::string(60, 'a') + ". 中"));
}

TEST(XmlTags, ReadByPlainSubstringSearches) {
  const std::string entry =
      "<entry><title type=\"html\">\n  Inner </title><name>A</name><name k=\"v\">B</name>"
      "<name>  C\n</name><titled>x</titled></entry>";
  EXPECT_EQ(xml_tag_inner(entry, "title"), "\n  Inner ");
  EXPECT_EQ(xml_tag_text(entry, "title"), "Inner");
  // Only an opening tag without attributes counts here, so B is passed over, while xml_tag_inner
  // accepts the attribute on title. The texts are trimmed.
  EXPECT_EQ(xml_tag_all(entry, "name"), (Strings{"A", "C"}));
  EXPECT_EQ(xml_tag_inner(entry, "summary"), std::nullopt);
  EXPECT_EQ(xml_tag_inner("<title>open", "title"), std::nullopt);
  EXPECT_EQ(xml_tag_inner("<title", "title"), std::nullopt);
  EXPECT_TRUE(xml_tag_all("<name>unclosed", "name").empty());
}

TEST(AuthorNames, FromGivenAndFamilyOrFromName) {
  EXPECT_EQ(format_author_name(json::parse(R"({"given":"Grace","family":"Hopper"})")),
            "Grace Hopper");
  EXPECT_EQ(format_author_name(json::parse(R"({"family":"Knuth"})")), "Knuth");
  EXPECT_EQ(format_author_name(json::parse(R"({"given":"Ada"})")), "Ada");
  // With "given" present but of the wrong type, "name" is not used instead.
  EXPECT_EQ(format_author_name(json::parse(R"({"given":5,"name":"x"})")), std::nullopt);
  EXPECT_EQ(format_author_name(json::parse(R"("a string")")), std::nullopt);
  // An empty name is kept, while a number, a missing name and a plain string item are dropped.
  EXPECT_EQ(author_names(json::parse(R"([{"name":"A"},{"name":""},{"name":3},{},"B"])")),
            (Strings{"A", ""}));
  EXPECT_TRUE(author_names(json::parse(R"({"name":"not an array"})")).empty());
}

TEST(RebuildInvertedAbstract, OrdersWordsByPosition) {
  // Positions count only as whole, non-negative numbers inside an array: of x, y, z, w and v only
  // w is left. They order the words but leave no holes, so 0, 5, 6 and 10 give four words in a
  // row.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {R"({"world":[1],"Hello":[0]})", "Hello world"},
      {R"({"b":[0],"a":[0],"c":[1]})", "a b c"},  // a tie keeps the key order
      {R"({"x":["0"],"y":[-1],"z":[0.5],"w":[2],"v":"3"})", "w"},
      {R"({"gap":[10],"start":[0],"twice":[5,6]})", "start twice twice gap"},
      {"null", ""},
      {"[1,2]", ""},
      {"{}", ""},
  };
  for (const auto& [index, text] : cases) {
    EXPECT_EQ(rebuild_inverted_abstract(json::parse(index)), text) << index;
  }
  std::string many = "{";
  for (int i = 0; i < 200; ++i)
    many +=
        (i ? "," : "") + std::string("\"w") + std::to_string(i) + "\":[" + std::to_string(i) + "]";
  // The 200 words hold 690 characters and 199 spaces join them, so 889 are cut to 600.
  EXPECT_EQ(text::char_count(rebuild_inverted_abstract(json::parse(many + "}"))), 600u);
}

}  // namespace
}  // namespace quenlow::services::search
