/*
 * Expands glob patterns against a real folder tree and checks which paths are reported, and as
 * what kind. The fixture builds a fresh tree for each test, with nested folders, links, a link
 * cycle and a dangling link. Most tests pass a pattern through expand_under, which gathers the
 * callback's matches into a map keyed by path relative to the root, so the order of matches is not
 * checked. Other tests call expand directly to see errors, cancellation and patterns that match
 * nothing.
 */
#include "support/glob/expand.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <string>

#include "core/temp_dir.h"
#include "support/glob/pattern.h"
#include "support/runtime/cancellation.h"

namespace quenlow::glob {
namespace {

namespace fs = std::filesystem;

// Creates the parent folders first, because an ofstream does not create them and would fail
// without an error.
void touch(const fs::path& path) {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << "x";
}

// Matched paths relative to `base` (when under it), with their kinds.
std::map<std::string, EntryKind> expand_under(const std::string& pattern, const std::string& base) {
  std::map<std::string, EntryKind> found;
  expand(pattern, [&](const Match& match) {
    std::string path(match.path);
    // rfind with position 0 is a prefix test. With an empty base the prefix is "/", so relative
    // matches are kept as they are.
    if (path.rfind(base + "/", 0) == 0) path = path.substr(base.size() + 1);
    // emplace refuses a key that is already there, so a path reported twice fails the test instead
    // of vanishing in the map.
    EXPECT_TRUE(found.emplace(path, match.kind).second) << "twice: " << path;
  });
  return found;
}

// Tests that count matches depend on this exact tree: an entry added here can change the expected
// maps of several of them.
class ExpandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = dir_.path().string();
    touch(dir_.path() / "a.rs");
    touch(dir_.path() / "b.RS");
    touch(dir_.path() / ".hidden.rs");
    touch(dir_.path() / "src/main.rs");
    touch(dir_.path() / "src/lib/x.rs");
    touch(dir_.path() / "src/lib/y.txt");
    // A folder whose name ends like a file shows that names decide a match, while the kind is
    // reported separately.
    fs::create_directories(dir_.path() / "dir.rs");
    fs::create_directory_symlink("src", dir_.path() / "link_to_src");
    fs::create_directory_symlink(".", dir_.path() / "loop");  // a cycle
    fs::create_symlink("nowhere", dir_.path() / "dangling.rs");
    fs::create_symlink("a.rs", dir_.path() / "file_link.rs");
  }

  TempDir dir_;
  std::string root_;
};

// The link to src is followed, so its files appear a second time under link_to_src, but nothing is
// reported below loop. The dangling link still matches by name and comes back as kMissing.
TEST_F(ExpandTest, RecursivePatternFindsEveryLevelAndNeverLoops) {
  auto found = expand_under(root_ + "/**/*.rs", root_);
  std::map<std::string, EntryKind> expected{
      {".hidden.rs", EntryKind::kRegularFile},
      {"a.rs", EntryKind::kRegularFile},
      {"dangling.rs", EntryKind::kMissing},
      {"dir.rs", EntryKind::kDirectory},
      {"file_link.rs", EntryKind::kRegularFile},
      {"link_to_src/lib/x.rs", EntryKind::kRegularFile},
      {"link_to_src/main.rs", EntryKind::kRegularFile},
      {"src/lib/x.rs", EntryKind::kRegularFile},
      {"src/main.rs", EntryKind::kRegularFile},
  };
  EXPECT_EQ(found, expected);
}

// A final ** gives folders alone: main.rs is left out, and so is src itself.
TEST_F(ExpandTest, TrailingRecursiveWildcardListsTheFoldersBelow) {
  auto found = expand_under(root_ + "/src/**", root_);
  std::map<std::string, EntryKind> expected{{"src/lib", EntryKind::kDirectory}};
  EXPECT_EQ(found, expected);
}

TEST_F(ExpandTest, LiteralComponentsNeedNoListing) {
  auto found = expand_under(root_ + "/src/main.rs", root_);
  EXPECT_EQ(found, (std::map<std::string, EntryKind>{{"src/main.rs", EntryKind::kRegularFile}}));
  // A literal path that does not exist is no match at all, unlike dangling.rs, whose directory
  // entry exists.
  EXPECT_TRUE(expand_under(root_ + "/src/none.rs", root_).empty());
}

TEST_F(ExpandTest, WildcardsInTheMiddle) {
  auto found = expand_under(root_ + "/s?c/*/*.txt", root_);
  EXPECT_EQ(found, (std::map<std::string, EntryKind>{{"src/lib/y.txt", EntryKind::kRegularFile}}));
}

// Links count by their target here: link_to_src and loop pass as folders, while file_link.rs is
// dropped along with the plain files.
TEST_F(ExpandTest, TrailingSlashKeepsFoldersOnly) {
  auto found = expand_under(root_ + "/*/", root_);
  std::map<std::string, EntryKind> expected{{"dir.rs", EntryKind::kDirectory},
                                            {"link_to_src", EntryKind::kDirectory},
                                            {"loop", EntryKind::kDirectory},
                                            {"src", EntryKind::kDirectory}};
  EXPECT_EQ(found, expected);
}

TEST_F(ExpandTest, LeadingDotNamesTheSpecialFolders) {
  auto found = expand_under(root_ + "/.*", root_);
  EXPECT_EQ(found.count("."), 1u);
  EXPECT_EQ(found.count(".."), 1u);
  EXPECT_EQ(found.count(".hidden.rs"), 1u);
  EXPECT_EQ(found.size(), 3u);
}

TEST_F(ExpandTest, RelativePatternsStartAtTheCurrentFolder) {
  auto previous = fs::current_path();
  // The current folder belongs to the whole process, so it is put back before the results are
  // checked.
  fs::current_path(dir_.path());
  auto found = expand_under("src/*.rs", "");
  auto dotted = expand_under("./src/lib/*.txt", "");
  fs::current_path(previous);
  EXPECT_EQ(found, (std::map<std::string, EntryKind>{{"src/main.rs", EntryKind::kRegularFile}}));
  // The leading "./" of the pattern does not appear in the reported path.
  EXPECT_EQ(dotted, (std::map<std::string, EntryKind>{{"src/lib/y.txt", EntryKind::kRegularFile}}));
}

TEST_F(ExpandTest, CaseSensitive) {
  EXPECT_EQ(expand_under(root_ + "/*.RS", root_),
            (std::map<std::string, EntryKind>{{"b.RS", EntryKind::kRegularFile}}));
}

// Unescaped, "a[1]*" would read as a, then 1, then anything, which fits a1x but not the folder's
// own name.
TEST_F(ExpandTest, EscapedFolderWithMetacharacters) {
  touch(dir_.path() / "a[1]*" / "f.rs");
  touch(dir_.path() / "a1x" / "g.rs");  // what the unescaped folder pattern would also match
  std::string folder = root_ + "/a[1]*";
  auto found = expand_under(escape(folder) + "/*.rs", root_);
  EXPECT_EQ(found, (std::map<std::string, EntryKind>{{"a[1]*/f.rs", EntryKind::kRegularFile}}));
}

TEST_F(ExpandTest, NamesThatAreNotUtf8NeverMatchAWildcardButAreDescended) {
  touch(dir_.path() / "n" / "\xFF.rs");
  touch(dir_.path() / "n" / "bad\xFE" / "ok.rs");
  auto found = expand_under(root_ + "/n/**/*.rs", root_);
  EXPECT_EQ(found,
            (std::map<std::string, EntryKind>{{"n/bad\xFE/ok.rs", EntryKind::kRegularFile}}));
}

// The ** is joined to a name, which is an error; the callback fails the test if a match is
// reported before the throw.
TEST_F(ExpandTest, MalformedPatternFailsBeforeAnyListing) {
  EXPECT_THROW(expand(root_ + "/a**", [](const Match&) { FAIL(); }), PatternError);
}

TEST_F(ExpandTest, UnreadableFoldersAreSkipped) {
  if (::geteuid() == 0) GTEST_SKIP() << "root reads every folder";
  touch(dir_.path() / "locked" / "in.rs");
  fs::permissions(dir_.path() / "locked", fs::perms::none);
  auto found = expand_under(root_ + "/**/in.rs", root_);
  // Access is given back at once, since a folder without permissions can be neither listed nor
  // emptied by its owner.
  fs::permissions(dir_.path() / "locked", fs::perms::owner_all);
  EXPECT_TRUE(found.empty());
}

TEST_F(ExpandTest, CancellationStopsTheExpansion) {
  runtime::CancellationToken token;
  // Cancelled before the call, so not even a.rs, which the pattern fits, may be reported.
  token.cancel();
  int count = 0;
  expand(
      root_ + "/**/*.rs", [&](const Match&) { ++count; }, &token);
  EXPECT_EQ(count, 0);
}

TEST(ExpandRootTest, MissingFolderFindsNothing) {
  int count = 0;
  expand("/nonexistent/quenlow/**/*.rs", [&](const Match&) { ++count; });
  // The root folder alone yields no match either; both calls add to the same counter.
  expand("/", [&](const Match&) { ++count; });
  EXPECT_EQ(count, 0);
}

}  // namespace
}  // namespace quenlow::glob
