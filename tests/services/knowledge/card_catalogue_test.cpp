// The card catalogue: front matter as the card files hold it, and the listing of a workspace.
#include "services/knowledge/card_catalogue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/temp_dir.h"
#include "support/json/io.h"

namespace quenlow::services::knowledge {
namespace {

namespace fs = std::filesystem;

void write_bytes(const fs::path& path, std::string_view bytes) {
  // Binary mode keeps CR LF and bytes that are not UTF-8 as given. The temporary stream closes at
  // the end of the statement, so the file is complete on return.
  std::ofstream(path, std::ios::binary) << bytes;
}

struct FrontMatterCase {
  std::string name;
  std::string text;
  std::map<std::string, std::string> expected;
};

class FrontMatter : public ::testing::TestWithParam<FrontMatterCase> {};

TEST_P(FrontMatter, ReadsTheBlock) {
  const auto map = parse_card_front_matter(GetParam().text);
  const std::map<std::string, std::string> plain(map.begin(), map.end());
  EXPECT_EQ(plain, GetParam().expected);
}

// The block must open at the very first byte and ends at the next "---" wherever it stands:
// "title: a---b" leaves the title "a" and the module line is not read. A line splits at its first
// colon, so "A: B" survives as a value. Without a closing "---" the map is empty.
INSTANTIATE_TEST_SUITE_P(
    Texts, FrontMatter,
    ::testing::Values(
        FrontMatterCase{
            "Written", "---\ntitle: A\nmodule: m\n---\n\nbody", {{"module", "m"}, {"title", "A"}}},
        FrontMatterCase{"ColonInValueEmptyValueEmptyKey",
                        "---\ntitle: A: B\nsummary:\n: x\n---\nbody",
                        {{"summary", ""}, {"title", "A: B"}}},
        FrontMatterCase{
            "CrLf", "---\r\ntitle: A\r\nmodule:  m \r\n---\r\n", {{"module", "m"}, {"title", "A"}}},
        FrontMatterCase{
            "DashesInATitleEndTheBlock", "---\ntitle: a---b\nmodule: m\n---\n", {{"title", "a"}}},
        FrontMatterCase{"LaterKeyWins", "---\ntitle: one\ntitle: two\n---", {{"title", "two"}}},
        FrontMatterCase{
            "LineWithoutColonSkipped", "---\njust text\ntitle: t\n---", {{"title", "t"}}},
        FrontMatterCase{"NoOpening", "title: t\n---\n", {}},
        FrontMatterCase{"LeadingBlankLine", "\n---\ntitle: t\n---\n", {}},
        FrontMatterCase{"ByteOrderMark", "\xEF\xBB\xBF---\ntitle: t\n---\n", {}},
        FrontMatterCase{"OpeningOnly", "---", {}},
        FrontMatterCase{"NoClosing", "---\ntitle: t\n", {}}, FrontMatterCase{"Empty", "", {}}),
    [](const auto& row) { return row.param.name; });

class ListCards : public ::testing::Test {
 protected:
  ListCards() { fs::create_directories(cards_); }

  // The catalogue as JSON, sorted by id (the listing's own order is the folder's).
  std::string listing() const {
    std::vector<CardSummary> cards = list_cards(workspace_.path());
    std::sort(cards.begin(), cards.end(),
              [](const CardSummary& a, const CardSummary& b) { return a.id < b.id; });
    return json::write(cards);
  }

  // Declared before cards_, whose initializer uses its path; the constructor body then creates
  // that folder.
  TempDir workspace_;
  fs::path cards_ = workspace_.path() / ".quenlow" / "knowledge" / "cards";
};

// Covers three states: no card folder, no workspace at all, and a card folder that is empty.
TEST_F(ListCards, AWorkspaceWithoutCardsListsNone) {
  TempDir bare;
  EXPECT_TRUE(list_cards(bare.path()).empty());
  EXPECT_TRUE(list_cards(bare.path() / "missing").empty());
  EXPECT_EQ(listing(), "[]");
}

TEST_F(ListCards, EachCardFileGivesItsSummaryWithKeysInByteOrder) {
  // "module:" without a value is listed as an empty string, while a key that is absent, as in
  // bare.md, becomes null.
  write_bytes(cards_ / "auth.md",
              "---\ntitle: Auth: login\nmodule:\ncategory: 服务\nsummary: s\nsource: src/a.rs\n"
              "---\n\nbody");
  write_bytes(cards_ / "bare.md", "no front matter at all");
  // The dashes in the title end the block, so the title is trimmed to "x" and the summary line is
  // lost.
  write_bytes(cards_ / "dashes.md", "---\ntitle: x --- y\nsummary: lost\n---\n");
  // None of the entries from here on is listed: the extension must be lower-case .md with a name
  // before it, the content must be valid UTF-8, and a folder does not count as a card.
  write_bytes(cards_ / "upper.MD", "---\ntitle: upper\n---\n");
  write_bytes(cards_ / ".md", "---\ntitle: no name\n---\n");
  write_bytes(cards_ / "notes.txt", "---\ntitle: text\n---\n");
  write_bytes(cards_ / "index_meta.json", R"({"generated":{}})");
  write_bytes(cards_ / "latin1.md", "---\ntitle: caf\xE9\n---\n");
  fs::create_directories(cards_ / "folder.md");
  EXPECT_EQ(listing(),
            R"([{"category":"服务","id":"auth","module":"","source":"src/a.rs","summary":"s",)"
            R"("title":"Auth: login"},)"
            R"({"category":null,"id":"bare","module":null,"source":null,"summary":null,)"
            R"("title":"未命名卡片"},)"
            R"({"category":null,"id":"dashes","module":null,"source":null,"summary":null,)"
            R"("title":"x"}])");
}

TEST_F(ListCards, AFileNameThatIsNotUtf8GivesAReplacedId) {
  // 0xE9 alone is not valid UTF-8, so the id holds U+FFFD, written EF BF BD, in its place. Unlike
  // bad content, a bad name does not drop the card.
  write_bytes(cards_ / "caf\xE9.md", "---\ntitle: t\n---\n");
  const std::vector<CardSummary> cards = list_cards(workspace_.path());
  ASSERT_EQ(cards.size(), 1U);
  EXPECT_EQ(cards[0].id, "caf\xEF\xBF\xBD");
}

}  // namespace
}  // namespace quenlow::services::knowledge
