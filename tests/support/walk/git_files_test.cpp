/*
 * Checks two lookups in git's own files: the excludesFile setting read from config text, and the
 * common git folder found from a work tree's .git folder or file. The first works on strings
 * alone, the second on folders built in a TempDir.
 */
#include "support/walk/git_files.h"

#include <gtest/gtest.h>

#include <fstream>

#include "core/temp_dir.h"

namespace quenlow::walk {
namespace {

namespace fs = std::filesystem;

struct ConfigCase {
  const char* name;
  std::string config;
  std::optional<std::string> expected;
};

class ExcludesSettingTest : public ::testing::TestWithParam<ConfigCase> {};

// The second argument is the home folder that replaces a leading ~, so the result does not depend
// on the user running the test.
TEST_P(ExcludesSettingTest, ReadsCoreExcludesFile) {
  EXPECT_EQ(excludes_file_setting(GetParam().config, "/home/u"), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ExcludesSettingTest,
    ::testing::Values(
        ConfigCase{"Plain", "[core]\n\texcludesFile = /etc/ignore\n", "/etc/ignore"},
        ConfigCase{"KeyAndSectionIgnoreCase", "[CORE]\nEXCLUDESFILE=/x\n", "/x"},
        ConfigCase{"HomeExpanded", "[core]\n  excludesfile = ~/.gitignore_global\n",
                   "/home/u/.gitignore_global"},
        ConfigCase{"Quoted", "[core]\nexcludesfile = \"/a b/ignore\" ; note\n", "/a b/ignore"},
        ConfigCase{"LastWins", "[core]\nexcludesfile=/1\n[core]\nexcludesfile=/2\n", "/2"},
        ConfigCase{"OtherSection", "[user]\nexcludesfile = /x\n", std::nullopt},
        ConfigCase{"CommentedOut", "[core]\n# excludesfile = /x\n", std::nullopt},
        ConfigCase{"SameLineAsSection", "[core] excludesfile = /y\n", "/y"}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(GitCommonDirTest, FolderFileAndLinkedWorkTree) {
  TempDir dir;
  fs::create_directories(dir.path() / "plain/.git");
  EXPECT_EQ(git_common_dir(dir.path() / "plain"), dir.path() / "plain/.git");

  fs::create_directories(dir.path() / "main/.git/worktrees/wt");
  // The temporary stream closes at the end of the statement, so the content is on disk before
  // git_common_dir() reads it.
  std::ofstream(dir.path() / "main/.git/worktrees/wt/commondir") << "../..\n";
  fs::create_directories(dir.path() / "wt");
  std::ofstream(dir.path() / "wt/.git")
      << "gitdir: " << (dir.path() / "main/.git/worktrees/wt").string() << "\n";
  // The lookup goes from wt/.git to the gitdir it names, then joins that folder's commondir text
  // to it. The ../.. stays in the expected path because fs::path compares element by element,
  // without resolving it.
  EXPECT_EQ(git_common_dir(dir.path() / "wt"), dir.path() / "main/.git/worktrees/wt/../..");

  EXPECT_EQ(git_common_dir(dir.path()), std::nullopt);
}

}  // namespace
}  // namespace quenlow::walk
