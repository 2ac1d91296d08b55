#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "services/tools/glob_search.h"
#include "services/tools/tool_fixture.h"
#include "services/tools/tool_objects.h"

namespace quenlow::services::tools {
namespace {

using json = nlohmann::json;
namespace fs = std::filesystem;

void touch(const fs::path& path) {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << "x";
}

class Glob : public testing::ToolTest {
 protected:
  void SetUp() override {
    workspace_ = context_.workspace_dir.string();
    fs::create_directories(context_.workspace_dir);
  }

  ToolResult glob(json args) { return call("Glob", args); }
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
  fs::create_directories(in_workspace("folder.rs"));
  ToolResult result = glob({{"pattern", "**/*.rs"}});
  ASSERT_TRUE(result.ok()) << result.text();
  EXPECT_EQ(result.text(), in_workspace("src/a.rs") + "\n" + in_workspace("src/b.rs") + "\n" +
                               in_workspace("src/deep/c.rs") + "\n" + in_workspace("top.rs"));
}

TEST_F(Glob, CapitalisedExtensionFoundThroughTheFallback) {
  touch(in_workspace("sub/A.RS"));
  EXPECT_EQ(glob({{"pattern", "**/*.rs"}}).text(), in_workspace("sub/A.RS"));
}

TEST_F(Glob, MalformedPatternNamesItsPosition) {
  ToolResult result = glob({{"pattern", "a**"}});
  EXPECT_FALSE(result.ok());
  std::size_t position = workspace_.size() + 1;  // "a" sits right after the folder and "/"
  EXPECT_EQ(result.text(), "Invalid pattern: Pattern syntax error near position " +
                               std::to_string(position) +
                               ": recursive wildcards must form a single path component");
}

TEST_F(Glob, TwoHundredAndOneFilesGiveTwoHundredAndTheNote) {
  for (int i = 0; i < 201; ++i) touch(in_workspace("f/" + std::to_string(1000 + i) + ".txt"));
  // The tool object itself: the registry's own result cap would cut the list further.
  auto list_of = [this] { return run_tool(glob_tool(), {{"pattern", "f/*.txt"}}).text(); };
  std::string text = list_of();
  auto note = std::string("\n\n[... showing first 200 results ...]");
  ASSERT_TRUE(text.ends_with(note));
  std::string list = text.substr(0, text.size() - note.size());
  EXPECT_EQ(std::count(list.begin(), list.end(), '\n'), 199);
  EXPECT_TRUE(list.ends_with("1199.txt"));
  fs::remove(in_workspace("f/1200.txt"));
  std::string exactly = list_of();
  EXPECT_EQ(exactly.find("showing first"), std::string::npos);
  EXPECT_EQ(std::count(exactly.begin(), exactly.end(), '\n'), 199);
}

TEST_F(Glob, PathArgumentAndItsTrailingSlash) {
  fs::path other = path("other");
  touch(other / "x.md");
  EXPECT_EQ(glob({{"pattern", "*.md"}, {"path", other.string() + "/"}}).text(),
            other.string() + "/x.md");
  EXPECT_EQ(glob({{"pattern", "*.md"}, {"path", other.string()}}).text(), other.string() + "/x.md");
}

TEST_F(Glob, MetacharactersInTheFolderAreLiteral) {
  fs::path odd = path("we[ir]d*");
  touch(odd / "a.txt");
  touch(path("wei*") / "b.txt");  // would match the folder read as a pattern
  EXPECT_EQ(glob({{"pattern", "*.txt"}, {"path", odd.string()}}).text(), odd.string() + "/a.txt");
}

TEST_F(Glob, AbsolutePatternIgnoresTheFolder) {
  touch(path("abs/z.ini"));
  EXPECT_EQ(glob({{"pattern", path("abs").string() + "/*.ini"}, {"path", "/nonexistent"}}).text(),
            path("abs/z.ini").string());
}

TEST_F(Glob, MatcherIgnoresGitignoreButTheFallbackHonoursIt) {
  fs::create_directories(in_workspace(".git"));
  std::ofstream(in_workspace(".gitignore")) << "ignored/\n";
  touch(in_workspace("ignored/a.log"));
  touch(in_workspace("ignored/B.LOG"));
  touch(in_workspace("kept/C.LOG"));
  EXPECT_EQ(glob({{"pattern", "ignored/*.log"}}).text(), in_workspace("ignored/a.log"));
  // The matcher finds "*.log" under the ignored folder; with "*.LoG" it finds nothing, and the
  // fallback walk skips the ignored folder.
  EXPECT_EQ(glob({{"pattern", "**/*.log"}}).text(), in_workspace("ignored/a.log"));
  EXPECT_EQ(glob({{"pattern", "**/*.LoG"}}).text(), in_workspace("kept/C.LOG"));
}

TEST_F(Glob, FallbackHiddenFilesAndGitFolder) {
  touch(in_workspace(".git/HOOK.SAMPLE"));
  EXPECT_EQ(glob({{"pattern", "**/*.sample"}}).text(), in_workspace(".git/HOOK.SAMPLE"));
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
  for (const json& args : {json::object(), json{{"pattern", 1}}, json::array()}) {
    ToolResult result = glob(args);
    EXPECT_FALSE(result.ok());
    EXPECT_EQ(result.text(), "pattern is required");
  }
}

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
  EXPECT_EQ(full_glob_pattern("*.rs", "/a[b]/c*"), "/a[[]b[]]/c[*]/*.rs");
  EXPECT_EQ(full_glob_pattern("/abs/*.rs", "/ws"), "/abs/*.rs");
  EXPECT_EQ(full_glob_pattern("C:/x/*.rs", "/ws"), "C:/x/*.rs");
  EXPECT_EQ(full_glob_pattern("", "/ws"), "/ws/");
  EXPECT_EQ(full_glob_pattern("*.rs", ""), "/*.rs");
}

}  // namespace
}  // namespace quenlow::services::tools
