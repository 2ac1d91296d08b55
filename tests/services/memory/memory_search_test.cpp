/*
 * Searches memory files in a temporary workspace and checks the scores, order, limit and line
 * numbers of the hits. Each test writes its files, then calls the fixture's search, which runs
 * search_memory and flattens the hits into strings through described, so one comparison covers
 * file, line, score and content. A score is the share of query terms found in a line. The last
 * test needs no files, as it judges paths by their text.
 */
#include "services/memory/memory_search.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "db/test_support.h"
#include "services/memory/memory_files.h"
#include "support/json/io.h"

namespace quenlow::services::memory {
namespace {

namespace fs = std::filesystem;
using db::testing::TempDir;
using db::testing::write_text;

// "file:line score content" for each hit, the file relative to the workspace.
std::vector<std::string> described(const std::vector<records::MemorySearchHit>& hits,
                                   const fs::path& workspace) {
  std::vector<std::string> out;
  for (const auto& hit : hits) {
    // The path is made relative because the temporary folder is not known in advance.
    out.push_back(fs::path(hit.file).lexically_relative(workspace).string() + ":" +
                  std::to_string(hit.line) + " " + json::write(hit.score) + " " + hit.content);
  }
  return out;
}

class MemorySearchTest : public ::testing::Test {
 protected:
  std::vector<std::string> search(std::string_view query, std::size_t limit = 5) {
    return described(search_memory(query, ws_, limit), ws_);
  }

  TempDir temp_;
  fs::path ws_ = temp_.path() / "ws";
};

TEST_F(MemorySearchTest, EveryTermFoundScoresOne) {
  write_text(
      ws_ / ".work" / "MEMORY.md",
      "# Notes\n\n\nline four\nline five\nline six\n  - deploy the SERVER at 9:00  \nserver\n");
  EXPECT_EQ(search("Deploy Server"),
            (std::vector<std::string>{".work/MEMORY.md:7 1.0 - deploy the SERVER at 9:00",
                                      ".work/MEMORY.md:8 0.5 server"}));
  const auto hits = search_memory("Deploy Server", ws_, 5);
  // Asserted because hits[0] is read next.
  ASSERT_FALSE(hits.empty());
  // The part before "line" is skipped, as it holds the temporary path.
  EXPECT_EQ(hits[0].serialize().substr(hits[0].serialize().find("\"line\"")),
            R"("line":7,"content":"- deploy the SERVER at 9:00","score":1.0})");
}

TEST_F(MemorySearchTest, TermsAreNotDeduplicatedAndScoresAre32BitShares) {
  write_text(ws_ / ".work" / "MEMORY.md", "a cat\n");
  // The repeated "a" counts twice, so two of three terms are found and the score is 2/3; without
  // repeats it would be 1/2. The digits are those of a 32-bit float.
  EXPECT_EQ(search("a a b"), std::vector<std::string>{".work/MEMORY.md:1 0.6666667 a cat"});
  EXPECT_EQ(search("a x y"), std::vector<std::string>{".work/MEMORY.md:1 0.33333334 a cat"});
  // Ä does not match a plain a, though the next search shows that case folding reaches beyond
  // ASCII.
  EXPECT_EQ(search("Ä"), std::vector<std::string>{});
  write_text(ws_ / ".work" / "MEMORY.md", "ÄRGER\n");
  EXPECT_EQ(search("ärger"), std::vector<std::string>{".work/MEMORY.md:1 1.0 ÄRGER"});
}

TEST_F(MemorySearchTest, CrlfGivesTheSameHitsAsLf) {
  write_text(ws_ / ".work" / "MEMORY.md", "\n\nfirst note\r\n\r\nsecond note\r\n");
  // Kept before the file is overwritten, so the second search can be compared with it.
  const auto crlf = search("note");
  write_text(ws_ / ".work" / "MEMORY.md", "\n\nfirst note\n\nsecond note\n");
  EXPECT_EQ(search("note"), crlf);
  EXPECT_EQ(crlf, (std::vector<std::string>{".work/MEMORY.md:3 1.0 first note",
                                            ".work/MEMORY.md:5 1.0 second note"}));
}

TEST_F(MemorySearchTest, LimitsAndEqualScoresKeepFileAndLineOrder) {
  std::string lines;
  for (int i = 1; i <= 12; ++i) lines += "match " + std::to_string(i) + "\n";
  write_text(ws_ / ".work" / "memory" / "notes.md", lines);
  write_text(ws_ / ".work" / "MEMORY.md", "x\nx\nx\nmatch in main\n");
  write_text(ws_ / ".work" / "memory" / "README.MD", "match upper\n");
  write_text(ws_ / ".work" / "memory" / "old" / "x.md", "match old\n");
  write_text(ws_ / ".work" / "memory" / "a.txt", "match txt\n");
  // The files hold 13 hits: twelve in notes.md and one in MEMORY.md. README.MD, the subfolder and
  // a.txt add none, which the search with limit 100 confirms. All score 1.0, so MEMORY.md comes
  // first although it was written after notes.md.
  EXPECT_EQ(search("match").size(), 5u);
  EXPECT_EQ(search("match")[0], ".work/MEMORY.md:4 1.0 match in main");
  EXPECT_EQ(search("match")[1], ".work/memory/notes.md:1 1.0 match 1");
  EXPECT_EQ(search("match", 0), std::vector<std::string>{});
  EXPECT_EQ(search("match", 100).size(), 13u);
}

TEST_F(MemorySearchTest, NothingToSearchAnswersNoHits) {
  // No file exists yet, and a missing file is not an error.
  EXPECT_EQ(search("deploy"), std::vector<std::string>{});
  write_text(ws_ / ".work" / "MEMORY.md", "deploy\n");
  EXPECT_EQ(search(""), std::vector<std::string>{});
  // U+3000, the ideographic space, separates terms too, so this query has none.
  EXPECT_EQ(search(" \t\u3000"), std::vector<std::string>{});
  // The length of 9 counts "deploy ", the byte \xff and the line feed. The text is not valid
  // UTF-8, so even its readable word gives no hit.
  write_text(ws_ / ".work" / "MEMORY.md", std::string("deploy \xff\n", 9));
  EXPECT_EQ(search("deploy"), std::vector<std::string>{});
  // The file has to go first, as a folder cannot be made under a name in use.
  fs::remove(ws_ / ".work" / "MEMORY.md");
  fs::create_directory(ws_ / ".work" / "MEMORY.md");
  EXPECT_EQ(search("deploy"), std::vector<std::string>{});
}

TEST(MemoryFilesTest, MemoryFilesAreRecognisedByTheirPlace) {
  EXPECT_TRUE(is_memory_file("/w/.work/MEMORY.md"));
  // Case matters in the names, and a file in a subfolder of memory is not accepted.
  EXPECT_FALSE(is_memory_file("/w/.work/memory.md"));
  EXPECT_FALSE(is_memory_file("/w/work/MEMORY.md"));
  EXPECT_FALSE(is_memory_file("/w/.work/memory/notes.txt"));
  EXPECT_FALSE(is_memory_file("/w/.work/notes.md"));
  EXPECT_FALSE(is_memory_file("/w/.work/memory/old/notes.md"));
}

}  // namespace
}  // namespace quenlow::services::memory
