/*
 * Checks file search by glob pattern at three levels: the tool called with JSON arguments, the
 * walk itself with tight limits, and the string helpers that join patterns and match without
 * regard to case. The tool tests fill a workspace folder with small files and links, then compare
 * the whole result text, so sort order, separators and closing notes are checked along with the
 * paths. The walk tests look at the listing before it becomes text, which shows whether it was cut
 * at 200 paths or stopped by a bound.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "services/tools/glob_search.h"
#include "services/tools/tool_fixture.h"
#include "services/tools/tool_objects.h"

namespace quenlow::services::tools {
namespace {

using Json = nlohmann::json;
namespace fs = std::filesystem;

// Creates missing parent folders first, so a test can name a nested path directly. An existing
// file is overwritten.
void touch(const fs::path& path) {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << "x";
}

// The workspace folder is created in SetUp because some tests write rule files straight into it,
// without touch and its folder creation.
class Glob : public testing::ToolTest {
 protected:
  void SetUp() override {
    workspace_ = context_.workspace_dir.string();
    fs::create_directories(context_.workspace_dir);
  }

  ToolResult glob(Json args) { return call("Glob", args); }
  // Joins as plain text, so the string that creates a file is also the exact line the tool must
  // print for it.
  std::string in_workspace(const std::string& relative) const {
    return workspace_ + "/" + relative;
  }

  std::string workspace_;
};

TEST_F(Glob, FindsSortedFilesAndNeverFolders) {
  touch(in_workspace("src/b.rs"));
  touch(in_workspace("src/a.rs"));
  touch(in_workspace("src/deep/c.rs"));
  touch(in_workspace("top.rs"));
  // The folder's name matches the pattern, so its absence from the expected text shows that
  // folders are not listed.
  fs::create_directories(in_workspace("folder.rs"));
  ToolResult result = glob({{"pattern", "**/*.rs"}});
  ASSERT_TRUE(result.ok()) << result.text();
  EXPECT_EQ(result.text(), in_workspace("src/a.rs") + "\n" + in_workspace("src/b.rs") + "\n" +
                               in_workspace("src/deep/c.rs") + "\n" + in_workspace("top.rs"));
}

TEST_F(Glob, CapitalisedExtensionFoundThroughTheFallback) {
  // The lower-case pattern does not match this name exactly; the file is found by the second
  // comparison, which works on lower-cased text.
  touch(in_workspace("sub/A.RS"));
  EXPECT_EQ(glob({{"pattern", "**/*.rs"}}).text(), in_workspace("sub/A.RS"));
}

TEST_F(Glob, MalformedPatternNamesItsPosition) {
  ToolResult result = glob({{"pattern", "a**"}});
  EXPECT_FALSE(result.ok());
  // The position counts from the start of the joined pattern, not of the argument: with a
  // workspace "/ws" the joined text is "/ws/a**" and the position is 3 + 1 = 4. This needs a
  // workspace path without metacharacters, as escaping them would make the text longer.
  std::size_t position = workspace_.size() + 1;  // "a" sits right after the folder and "/"
  EXPECT_EQ(result.text(), "Invalid pattern: Pattern syntax error near position " +
                               std::to_string(position) +
                               ": recursive wildcards must form a single path component");
}

TEST_F(Glob, TwoHundredAndOneFilesGiveTwoHundredAndTheNote) {
  // The names run from 1000 to 1200, all four digits long, so text order equals number order and
  // the file left out is known.
  for (int i = 0; i < 201; ++i) touch(in_workspace("f/" + std::to_string(1000 + i) + ".txt"));
  // The tool object itself: the registry's own result cap would cut the list further.
  auto list_of = [this] { return run_tool(kGlobTool, {{"pattern", "f/*.txt"}}).text(); };
  std::string text = list_of();
  auto note = std::string("\n\n[... showing first 200 results ...]");
  ASSERT_TRUE(text.ends_with(note));
  std::string list = text.substr(0, text.size() - note.size());
  // 200 lines joined by newlines hold 199 of them.
  EXPECT_EQ(std::count(list.begin(), list.end(), '\n'), 199);
  EXPECT_TRUE(list.ends_with("1199.txt"));
  // With exactly 200 files left nothing is cut, so the note must be gone while the list keeps its
  // length.
  fs::remove(in_workspace("f/1200.txt"));
  std::string exactly = list_of();
  EXPECT_EQ(exactly.find("showing first"), std::string::npos);
  EXPECT_EQ(std::count(exactly.begin(), exactly.end(), '\n'), 199);
}

TEST_F(Glob, PathArgumentAndItsTrailingSlash) {
  fs::path other = path("other");
  touch(other / "x.md");
  // The folder's trailing slash must not show up as a double slash in the result; both spellings
  // give the same text.
  EXPECT_EQ(glob({{"pattern", "*.md"}, {"path", other.string() + "/"}}).text(),
            other.string() + "/x.md");
  EXPECT_EQ(glob({{"pattern", "*.md"}, {"path", other.string()}}).text(), other.string() + "/x.md");
}

TEST_F(Glob, MetacharactersInTheFolderAreLiteral) {
  fs::path odd = path("we[ir]d*");
  touch(odd / "a.txt");
  touch(path("wei*") / "b.txt");  // would match the folder read as a pattern
  // Read as a pattern, "[ir]" would stand for a single letter, so the folder's own name would not
  // match itself. Finding a.txt needs the brackets taken literally.
  EXPECT_EQ(glob({{"pattern", "*.txt"}, {"path", odd.string()}}).text(), odd.string() + "/a.txt");
}

TEST_F(Glob, AbsolutePatternIgnoresTheFolder) {
  touch(path("abs/z.ini"));
  EXPECT_EQ(glob({{"pattern", path("abs").string() + "/*.ini"}, {"path", "/nonexistent"}}).text(),
            path("abs/z.ini").string());
}

// The paths in found must be listed in sorted order, because the test joins them as they stand. An
// empty list stands for the no-match text.
struct IgnoreCase {
  const char* name;
  std::string pattern;
  std::vector<std::string> found;  // relative to the workspace
};

// Glob already brings the test base class, so the parameter comes from WithParamInterface;
// TestWithParam would add that base a second time.
class GlobIgnoreTest : public Glob, public ::testing::WithParamInterface<IgnoreCase> {};

// The ignore rules of Grep and the index: .gitignore inside a work tree, hidden entries left out,
// unless a literal component of the pattern names the entry.
TEST_P(GlobIgnoreTest, IgnoredAndHiddenEntriesOnlyWhereThePatternNamesThem) {
  // The .git folder is what makes the workspace a work tree; without it the .gitignore written
  // next would not count.
  fs::create_directories(in_workspace(".git"));
  std::ofstream(in_workspace(".gitignore")) << "node_modules/\n*.log\n";
  // The set pairs plain files with ignored and hidden ones of the same extension. HOOK.SAMPLE is
  // in capitals, so a lower-case pattern could reach it through the fallback alone, which must
  // skip hidden entries as well.
  for (const char* file :
       {"src/a.ts", "src/b.log", "node_modules/pkg/index.ts", "node_modules/pkg/sub/deep.ts",
        "app/node_modules/x/y.ts", ".github/ci.yml", ".env", ".git/HOOK.SAMPLE"}) {
    touch(in_workspace(file));
  }
  std::string expected;
  for (const std::string& file : GetParam().found) {
    if (!expected.empty()) expected += "\n";
    expected += in_workspace(file);
  }
  if (expected.empty()) expected = "No files found matching the pattern.";
  EXPECT_EQ(glob({{"pattern", GetParam().pattern}}).text(), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GlobIgnoreTest,
    ::testing::Values(IgnoreCase{"Everything", "**/*", {"src/a.ts"}},
                      IgnoreCase{"Sources", "**/*.ts", {"src/a.ts"}},
                      IgnoreCase{"NamedFolder",
                                 "node_modules/**/*.ts",
                                 {"node_modules/pkg/index.ts", "node_modules/pkg/sub/deep.ts"}},
                      IgnoreCase{"NamedFolderAnywhere",
                                 "**/node_modules/*/*.ts",
                                 {"app/node_modules/x/y.ts", "node_modules/pkg/index.ts"}},
                      IgnoreCase{"NamedFile", "src/b.log", {"src/b.log"}},
                      IgnoreCase{"IgnoredByItsName", "src/*.log", {}},
                      IgnoreCase{"HiddenFolderNamed", ".github/*.yml", {".github/ci.yml"}},
                      IgnoreCase{"HiddenFileNamed", "**/.env", {".env"}},
                      IgnoreCase{"HiddenByWildcard", "**/*.yml", {}},
                      IgnoreCase{"FallbackKeepsTheRules", "**/*.sample", {}},
                      IgnoreCase{"FallbackStillFindsCapitals", "**/*.TS", {"src/a.ts"}}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(Glob, OutsideAWorkTreeOnlyDotIgnoreCounts) {
  std::ofstream(in_workspace(".gitignore")) << "*.txt\n";
  std::ofstream(in_workspace(".ignore")) << "*.md\n";
  touch(in_workspace("a.txt"));
  touch(in_workspace("b.md"));
  // "*.*" matches both rule files too, but they are hidden and stay out. a.txt is listed although
  // .gitignore names it, since there is no .git folder here.
  EXPECT_EQ(glob({{"pattern", "*.*"}}).text(), in_workspace("a.txt"));
}

TEST_F(Glob, LinksAreFollowedButNoFolderTwiceThroughThem) {
  touch(in_workspace("src/main.rs"));
  touch(in_workspace("src/lib/x.rs"));
  touch(in_workspace("a.rs"));
  // Link targets are relative to the folder holding the link: "loop" leads to the workspace itself
  // and "src/lib/up" back to src. Neither may add paths to the result.
  fs::create_directory_symlink("src", in_workspace("link_to_src"));
  fs::create_directory_symlink(".", in_workspace("loop"));
  fs::create_directory_symlink("..", in_workspace("src/lib/up"));
  // A link to nothing is not listed although its name matches; file_link.rs below is listed under
  // its own name beside a.rs.
  fs::create_symlink("nowhere", in_workspace("dangling.rs"));
  fs::create_symlink("a.rs", in_workspace("file_link.rs"));
  fs::create_directories(in_workspace("dir.rs"));
  // Levels that each link twice to the next: 2^24 paths through links, 25 folders.
  for (int level = 0; level < 24; ++level) {
    // From levels/l0 the target "../l1" is levels/l1. The last two links point to l24, which does
    // not exist until the file in it is made after the loop.
    const std::string next = "../l" + std::to_string(level + 1);
    fs::create_directories(in_workspace("levels/l" + std::to_string(level)));
    fs::create_directory_symlink(next, in_workspace("levels/l" + std::to_string(level) + "/a"));
    fs::create_directory_symlink(next, in_workspace("levels/l" + std::to_string(level) + "/b"));
  }
  touch(in_workspace("levels/l24/end.rs"));
  std::string through_links = "levels/l0";
  for (int level = 0; level < 24; ++level) through_links += "/a";
  // src is listed under its own path and once more through link_to_src. In the same way end.rs
  // appears twice: by its real path, and by the one link path that takes "a" at all 24 levels.
  EXPECT_EQ(glob({{"pattern", "**/*.rs"}}).text(),
            in_workspace("a.rs") + "\n" + in_workspace("file_link.rs") + "\n" +
                in_workspace(through_links + "/end.rs") + "\n" + in_workspace("levels/l24/end.rs") +
                "\n" + in_workspace("link_to_src/lib/x.rs") + "\n" +
                in_workspace("link_to_src/main.rs") + "\n" + in_workspace("src/lib/x.rs") + "\n" +
                in_workspace("src/main.rs"));
}

TEST_F(Glob, OnlyTheFirstTwoHundredAreKeptWhileWalking) {
  for (int i = 0; i < 500; ++i) touch(in_workspace("many/" + std::to_string(1000 + i) + ".txt"));
  GlobListing listing = glob_files("**/*.txt", workspace_, nullptr);
  // An assertion that ends the test, because front and back on an empty vector are undefined.
  ASSERT_EQ(listing.paths.size(), 200u);
  EXPECT_TRUE(listing.more);
  EXPECT_EQ(listing.paths.front(), in_workspace("many/1000.txt"));
  EXPECT_EQ(listing.paths.back(), in_workspace("many/1199.txt"));
}

TEST_F(Glob, AWalkPastItsBoundStopsWithWhatItHasAndSaysSo) {
  for (int i = 0; i < 50; ++i) touch(in_workspace("d" + std::to_string(i) + "/f.txt"));
  GlobLimits limits;
  limits.max_entries = 30;
  GlobListing listing = glob_files("**/*.txt", workspace_, nullptr, limits);
  EXPECT_EQ(listing.stopped, "the search stopped after 30 entries");
  // The fifty folders alone exceed the bound of 30, so a non-empty list shows that files are
  // reached before all the folders have been counted.
  EXPECT_FALSE(listing.paths.empty());
  EXPECT_TRUE(glob_result_text(listing).ends_with(
      "\n\n[... the search stopped after 30 entries; narrow the path or the pattern ...]"));
  // Nothing found before the bound: no fallback walk, the note all the same.
  listing = glob_files("**/*.none", workspace_, nullptr, limits);
  EXPECT_EQ(glob_result_text(listing),
            "No files found matching the pattern.\n\n[... the search stopped after 30 entries; "
            "narrow the path or the pattern ...]");
  limits.max_entries = 1000;
  limits.max_time = std::chrono::seconds(0);
  // The d folders and their files make 100 entries, t and its files 1101, so the tree exceeds the
  // 1000 allowed. The time bound is zero, yet the expected message still counts 1000 entries.
  for (int i = 0; i < 1100; ++i) touch(in_workspace("t/" + std::to_string(i)));
  EXPECT_EQ(glob_files("**/*.none", workspace_, nullptr, limits).stopped,
            "the search stopped after 1000 entries");
}

TEST_F(Glob, AFolderLinkBackIntoTheProcFileSystemEnds) {
  // /proc/self holds links such as cwd and root, so following them can lead across the file system
  // and back into /proc. The entry limit keeps the walk finite.
  fs::create_directory_symlink("/proc/self", in_workspace("self"));
  GlobLimits limits;
  limits.max_entries = 200'000;
  GlobListing listing = glob_files("**/*", workspace_, nullptr, limits);
  EXPECT_EQ(listing.paths.size(), 200u);
  EXPECT_TRUE(listing.more);
}

TEST_F(Glob, TheModelFacingTextsStayAsTheyAre) {
  EXPECT_EQ(kGlobTool.description(),
            "Finds files matching a glob pattern. Supports patterns like **/*.rs, src/**/*.ts. "
            "Returns a sorted list of matching file paths. Respects .gitignore by default.");
  // The JSON library sorts object keys, so the dumped text does not depend on the order in which
  // the schema was built. The raw strings need their own delimiter because the text itself
  // contains a closing bracket followed by a quote.
  EXPECT_EQ(
      kGlobTool.input_schema().dump(),
      R"json({"properties":{"path":{"description":"The directory to search in. Defaults )json"
      R"json(to the current working directory.","type":"string"},"pattern":{"description":)json"
      R"json("The glob pattern to match files against (e.g. **/*.rs, src/**/*.ts)",)json"
      R"json("type":"string"}},"required":["pattern"],"type":"object"})json");
}

TEST_F(Glob, NoMatchTexts) {
  touch(in_workspace("a.txt"));
  for (const char* pattern : {"*.none", "", "A.TXT2", "*.TXT"}) {
    ToolResult result = glob({{"pattern", pattern}});
    EXPECT_TRUE(result.ok());
    EXPECT_EQ(result.text(), "No files found matching the pattern.") << pattern;
  }
  EXPECT_EQ(glob({{"pattern", "*"}, {"path", "/nonexistent/quenlow"}}).text(),
            "No files found matching the pattern.");
}

TEST_F(Glob, PatternIsRequired) {
  // A missing pattern, a number and arguments that are not even an object give the same error.
  for (const Json& args : {Json::object(), Json{{"pattern", 1}}, Json::array()}) {
    ToolResult result = glob(args);
    EXPECT_FALSE(result.ok());
    EXPECT_EQ(result.text(), "pattern is required");
  }
}

// The strings are lower case before the call. path_lower is left empty in the rows that the file
// name alone decides.
struct FallbackCase {
  const char* name;
  std::string pattern;  // lower case
  std::string name_lower;
  std::string path_lower;
  bool kept;
};

class GlobFallbackTest : public ::testing::TestWithParam<FallbackCase> {};

TEST_P(GlobFallbackTest, Matches) {
  const auto& row = GetParam();
  EXPECT_EQ(fallback_matches(row.pattern, row.name_lower, row.path_lower), row.kept);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GlobFallbackTest,
    ::testing::Values(FallbackCase{"Extension", "**/*.rs", "a.rs", "", true},
                      FallbackCase{"ExtensionOnlyAsSuffix", "**/*.rs", "a.rsx", "", false},
                      FallbackCase{"PathSuffix", "src/**/main.rs", "main.rs", "/ws/src/main.rs",
                                   true},
                      FallbackCase{"PathSuffixAnyDepthNotUnderstood", "src/**/main.rs", "main.rs",
                                   "/ws/src/x/main.rs", false},
                      FallbackCase{"BackslashCountsAsPath", "a\\b.rs", "b.rs", "/ws/a\\b.rs", true},
                      FallbackCase{"ExactName", "readme.md", "readme.md", "", true},
                      FallbackCase{"StarIsLiteralHere", "*.md", "a.md", "", false}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(FullGlobPattern, JoinsAndEscapes) {
  EXPECT_EQ(full_glob_pattern("**/*.rs", "/ws"), "/ws/**/*.rs");
  EXPECT_EQ(full_glob_pattern("**/*.rs", "/ws//"), "/ws/**/*.rs");
  // Each metacharacter of the folder goes into a bracket class of its own: "[" becomes "[[]", "]"
  // becomes "[]]" and "*" becomes "[*]". The pattern's own star stays a wildcard.
  EXPECT_EQ(full_glob_pattern("*.rs", "/a[b]/c*"), "/a[[]b[]]/c[*]/*.rs");
  EXPECT_EQ(full_glob_pattern("/abs/*.rs", "/ws"), "/abs/*.rs");
  EXPECT_EQ(full_glob_pattern("C:/x/*.rs", "/ws"), "C:/x/*.rs");
  EXPECT_EQ(full_glob_pattern("", "/ws"), "/ws/");
  EXPECT_EQ(full_glob_pattern("*.rs", ""), "/*.rs");
}

}  // namespace
}  // namespace quenlow::services::tools
