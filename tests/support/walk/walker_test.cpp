/*
 * Compares the walker with git on the same trees, then checks its own options and edge cases
 * against results written by hand. A test builds a tree in a TempDir with write() or TreeMaker,
 * asks the git program for its file list through Git, and collects the walker's list with
 * walked_files(). Both lists are sets of paths relative to the starting folder, so the order of
 * the two walks does not matter. The comparisons need a git program that can be run by name.
 */
#include "support/walk/walker.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "core/temp_dir.h"
#include "support/process/run.h"
#include "support/runtime/cancellation.h"

namespace quenlow::walk {
namespace {

namespace fs = std::filesystem;
using Files = std::set<std::string>;

// Creates missing parent folders and replaces the content of an existing file. Where a folder
// already has that name the stream fails to open without throwing, and the folder stays as it was.
void write(const fs::path& path, const std::string& content = "x") {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << content;
}

// Every non-folder entry the walker yields under `root`, relative to it, without .git.
Files walked_files(const fs::path& root, WalkOptions options = {}) {
  // Unless a test names its own file, a path meant not to exist keeps the global excludes of the
  // user running the test out of the result.
  if (!options.global_excludes_file) options.global_excludes_file = "/nonexistent/quenlow-global";
  Files files;
  walk(root.string(), options, [&](const WalkEntry& entry) {
    std::string relative(entry.relative_path);
    // The second test includes the slash so that .gitignore is not taken for a part of .git.
    if (relative == ".git" || relative.rfind(".git/", 0) == 0) return WalkAction::kSkip;
    // git ls-files names files and links but not plain folders, so folders are left out here to
    // make the sets comparable.
    if (entry.type != EntryType::kDirectory) files.insert(relative);
    return WalkAction::kContinue;
  });
  return files;
}

// git itself, kept away from the user's and the system's configuration.
class Git {
 public:
  explicit Git(const fs::path& home) : home_(home) { fs::create_directories(home_ / "xdg/git"); }

  const fs::path& home() const { return home_; }
  // Git looks for its global ignore file at git/ignore under XDG_CONFIG_HOME, which run() points
  // at this home.
  fs::path global_ignore() const { return home_ / "xdg/git/ignore"; }

  std::string run(const fs::path& folder, std::vector<std::string> args) const {
    process::Command command;
    command.program = "git";
    command.args = std::move(args);
    command.working_dir = folder;
    // The child gets its own home and config paths and skips the system config. GIT_DIR and
    // GIT_WORK_TREE are removed because, when inherited, they would send git to another repository
    // than the one in `folder`.
    command.environment = process::Environment::inherit()
                              .set("HOME", home_.string())
                              .set("XDG_CONFIG_HOME", (home_ / "xdg").string())
                              .set("GIT_CONFIG_NOSYSTEM", "1")
                              .set("GIT_CONFIG_GLOBAL", (home_ / "gitconfig").string())
                              .unset("GIT_DIR")
                              .unset("GIT_WORK_TREE");
    auto captured = process::run_captured(command);
    // An EXPECT, since the ASSERT macros cannot be used in a function that returns a value. After
    // a failure the test goes on with whatever git printed.
    EXPECT_EQ(captured.result.status, process::ExitStatus::exited(0)) << captured.stderr_bytes;
    return captured.stdout_bytes;
  }

  // `git {options} ls-files -z {args}`, as a set.
  Files list(const fs::path& folder, std::vector<std::string> args,
             std::vector<std::string> options = {}) const {
    // Both inserts go to the front, so the later one ends up first. Options {--git-dir=g} and args
    // {--others} become `git --git-dir=g ls-files -z --others`.
    args.insert(args.begin(), {"ls-files", "-z"});
    args.insert(args.begin(), options.begin(), options.end());
    std::string out = run(folder, std::move(args));
    Files files;
    std::size_t start = 0;
    // With -z git ends every path, the last one included, with a NUL and leaves unusual names
    // unquoted. The loop relies on that final NUL: "a\0b\0" gives a and b, and empty output gives
    // an empty set.
    while (start < out.size()) {
      auto end = out.find('\0', start);
      files.insert(out.substr(start, end - start));
      start = end + 1;
    }
    return files;
  }

 private:
  fs::path home_;
};

// A random tree with nested ignore files, from one seed.
class TreeMaker {
 public:
  // The engine's sequence is fixed by the standard but the distribution's is not, so a seed gives
  // the same tree only with the same toolchain.
  explicit TreeMaker(unsigned seed) : random_(seed) {}

  // Fills `root` with up to five files, an ignore file in one case out of three, and subfolders
  // down to four levels below the top. It may write nothing at all, in which case `root` is not
  // created.
  void make(const fs::path& root, const std::string& ignore_name, int depth = 0) {
    // The names are picked to meet the patterns in rules(), including ones with a blank, a leading
    // # or !, letters outside ASCII, and a trailing blank.
    static const std::vector<std::string> kNames = {
        "a",    "b",   "c",       "build", "doc",   "tmp",  "sub", "src",     "x",    "keep",
        "deep", "Foo", "foo bar", "#hash", "!bang", "中文", "a.b", ".hidden", "name "};
    static const std::vector<std::string> kExtensions = {"",     ".log", ".o",  ".c",
                                                         ".txt", ".md",  ".tmp"};
    int files = pick(0, 5);
    for (int i = 0; i < files; ++i) write(root / (any(kNames) + any(kExtensions)));
    if (pick(0, 2) == 0) write(root / ignore_name, rules());
    if (depth < 4) {
      int folders = pick(0, depth == 0 ? 4 : 3);
      for (int i = 0; i < folders; ++i) {
        fs::path folder = root / any(kNames);
        // An extension may be empty, so a file can already have the folder's name and nothing can
        // be made below it. An existing folder is entered again and gets more entries.
        if (fs::exists(folder) && !fs::is_directory(folder)) continue;
        make(folder, ignore_name, depth + 1);
      }
    }
  }

  // Joins one to six random lines, about one in six with a CRLF ending. A rule can appear twice,
  // and the order matters because a later rule overrides an earlier one.
  std::string rules() {
    static const std::vector<std::string> kRules = {
        "*.log",   "!keep.log", "/build",    "build/", "doc/*.txt",  "**/tmp",   "a/**/b",
        "sub/**",  "*.o",       "!a.o",      "deep/",  "\\#hash*",   "\\!bang*", "[ab].c",
        "?.md",    "src/*/x*",  "# comment", "",       "foo bar",    "name\\ ",  "*.tmp",
        "!*.tmp",  "x/",        "/a",        "b/",     "**/deep/**", "*.c",      "!src/",
        "tmp",     "中文*",     ".hidden*",  "Foo",    "*/x.txt",    "a/b/",     "**/x",
        "doc/",    "!doc/",     "*.txt   ",  "!/a",    "[!a-c]*.md", "sub/*",    "!sub/keep*",
        "deep/*/", "*.[oc]"};
    std::string text;
    int count = pick(1, 6);
    for (int i = 0; i < count; ++i) text += any(kRules) + (pick(0, 5) == 0 ? "\r\n" : "\n");
    return text;
  }

 private:
  int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }
  // `items` must not be empty, since the upper bound would then be -1. The reference points into
  // the caller's list.
  const std::string& any(const std::vector<std::string>& items) {
    return items[static_cast<std::size_t>(pick(0, static_cast<int>(items.size()) - 1))];
  }

  std::mt19937 random_;
};

class GitComparisonTest : public ::testing::TestWithParam<unsigned> {};

// Covers .gitignore files at several depths, the repository's exclude file and the global one
// together. The three draw from one random sequence, so adding or moving a maker call changes the
// rules of every later one for the same seed.
TEST_P(GitComparisonTest, WalkerMatchesGitLsFilesInsideARepository) {
  TempDir dir;
  Git git(dir.path() / "home");
  fs::path repo = dir.path() / "repo";
  TreeMaker maker(GetParam());
  maker.make(repo, ".gitignore");
  // The maker may have written nothing, and git needs the folder to run in.
  fs::create_directories(repo);
  git.run(repo, {"init", "-q"});
  write(repo / ".git/info/exclude", maker.rules());
  write(git.global_ignore(), maker.rules());
  WalkOptions options;
  // XDG_CONFIG_HOME is set only for the git child process, so the walker has to be told the path.
  options.global_excludes_file = git.global_ignore();
  // Nothing is ever added to the index, so the list comes from --others; --exclude-standard turns
  // on the three kinds of ignore file written above.
  Files expected = git.list(repo, {"--cached", "--others", "--exclude-standard"});
  EXPECT_EQ(walked_files(repo, options), expected);
  WalkOptions none;
  none.read_gitignore = false;
  none.read_git_exclude = false;
  none.read_global_excludes = false;
  none.read_ignore_files = false;
  std::cerr << "DBG " << expected.size() << " of " << walked_files(repo, none).size() << "\n";
}

TEST_P(GitComparisonTest, WalkerMatchesIgnoreFilesOutsideARepository) {
  TempDir dir;
  Git git(dir.path() / "home");
  fs::path tree = dir.path() / "tree";
  // Seeds 1001 to 1040 keep these trees apart from those of the test above, which uses 1 to 40.
  TreeMaker maker(GetParam() + 1000);
  maker.make(tree, ".ignore");
  fs::create_directories(tree);
  // .gitignore files outside a work tree must change nothing.
  write(tree / ".gitignore", "*\n");
  // git reads the .ignore files as its per-folder ignore files, with its repository elsewhere.
  fs::path git_dir = dir.path() / "git-dir";
  // The repository lies beside the tree, so the tree holds no .git and the walker treats it as a
  // plain folder.
  git.run(dir.path(), {"--git-dir=" + git_dir.string(), "init", "-q"});
  // Without --exclude-standard git reads only the .ignore files, so the .gitignore with * has no
  // effect on this side either.
  Files expected = git.list(tree, {"--others", "--exclude-per-directory=.ignore"},
                            {"--git-dir=" + git_dir.string(), "--work-tree=" + tree.string()});
  EXPECT_EQ(walked_files(tree), expected);
}

// The end of Range is excluded: seeds 1 to 40, each run by both tests above.
INSTANTIATE_TEST_SUITE_P(Seeds, GitComparisonTest, ::testing::Range(1u, 41u));

// A content that starts with "-> " stands for a symbolic link, and the rest is its target.
struct HandCase {
  const char* name;
  std::vector<std::pair<std::string, std::string>> files;  // path, content
};

class GitHandTreeTest : public ::testing::TestWithParam<HandCase> {};

TEST_P(GitHandTreeTest, WalkerMatchesGit) {
  TempDir dir;
  Git git(dir.path() / "home");
  fs::path repo = dir.path() / "repo";
  fs::create_directories(repo);
  git.run(repo, {"init", "-q"});
  for (const auto& [path, content] : GetParam().files) {
    // "-> real" becomes a link to real, resolved from the link's own folder. The target need not
    // exist, but the link's folder must, since only write() creates parents.
    if (content.rfind("-> ", 0) == 0) {
      fs::create_symlink(content.substr(3), repo / path);
    } else {
      write(repo / path, content);
    }
  }
  Files expected = git.list(repo, {"--others", "--exclude-standard"});
  EXPECT_EQ(walked_files(repo), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GitHandTreeTest,
    ::testing::Values(HandCase{"NegationCannotReopenAnIgnoredFolder",
                               {{".gitignore", "build/\n!build/keep.txt\n"},
                                {"build/keep.txt", ""},
                                {"build/other.txt", ""},
                                {"src/build/x", ""},
                                {"top.txt", ""}}},
                      HandCase{"NegationInsideAnOpenFolder",
                               {{".gitignore", "build/*\n!build/keep.txt\n"},
                                {"build/keep.txt", ""},
                                {"build/other.txt", ""}}},
                      HandCase{"DeeperFileOverridesHigherOne",
                               {{".gitignore", "*.log\n"},
                                {"a/.gitignore", "!*.log\n"},
                                {"a/x.log", ""},
                                {"b/x.log", ""},
                                {"a/b/.gitignore", "x.log\n"},
                                {"a/b/x.log", ""},
                                {"a/b/y.log", ""}}},
                      HandCase{"AnchoredToTheIgnoreFilesFolder",
                               {{"a/.gitignore", "/b\nc/d\n"},
                                {"a/b", ""},
                                {"a/x/b", ""},
                                {"a/c/d", ""},
                                {"a/x/c/d", ""},
                                {"b", ""}}},
                      HandCase{"FolderOnlyRuleAndFileOfThatName",
                               {{".gitignore", "out/\n"}, {"out/x", ""}, {"a/out", "file"}}},
                      HandCase{"DoubleStars",
                               {{".gitignore", "**/gen/**\na/**/z\n"},
                                {"gen/x", ""},
                                {"p/gen/q/r", ""},
                                {"a/z", ""},
                                {"a/b/c/z", ""},
                                {"b/z", ""}}},
                      HandCase{"SymlinksCountAsFiles",
                               {{".gitignore", "*.tmp\n"},
                                {"real/file", ""},
                                {"link", "-> real"},
                                {"link.tmp", "-> real"},
                                {"dangling", "-> nowhere"}}}),
    [](const auto& row) { return std::string(row.param.name); });

// The walk starts below the rule files, so the walker has to look upwards. The anchored rule
// /sub/anchored.md is matched from the repository's top, not from the walk's root. b.txt stays
// because the .gitignore that names *.txt lies above the work tree, while c.skip goes because
// .ignore files have no such limit.
TEST(WalkerTest, ParentIgnoreFilesCountUpToTheRepositoryTop) {
  TempDir dir;
  Git git(dir.path() / "home");
  fs::path outer = dir.path() / "outer";
  fs::path repo = outer / "repo";
  fs::create_directories(repo);
  git.run(repo, {"init", "-q"});
  write(outer / ".gitignore", "*.txt\n");  // above the work tree: not git's business
  write(outer / ".ignore", "*.skip\n");    // .ignore files count in every parent
  write(repo / ".gitignore", "/sub/anchored.md\n*.tmp\n");
  write(repo / "sub/anchored.md");
  write(repo / "sub/kept.md");
  write(repo / "sub/a.tmp");
  write(repo / "sub/b.txt");
  write(repo / "sub/c.skip");
  EXPECT_EQ(walked_files(repo / "sub"), (Files{"b.txt", "kept.md"}));
  // git knows nothing of .ignore files.
  Files from_git = git.list(repo / "sub", {"--others", "--exclude-standard"});
  // With .ignore files switched off c.skip comes back, and the result equals git's list, whose
  // paths are relative to sub as well.
  EXPECT_EQ(walked_files(repo / "sub",
                         [] {
                           WalkOptions options;
                           options.read_ignore_files = false;
                           return options;
                         }()),
            from_git);
}

TEST(WalkerTest, GlobalExcludesOnlyInsideAWorkTree) {
  TempDir dir;
  write(dir.path() / "global", "*.glob\n");
  WalkOptions options;
  options.global_excludes_file = dir.path() / "global";
  write(dir.path() / "plain/a.glob");
  write(dir.path() / "plain/b.txt");
  EXPECT_EQ(walked_files(dir.path() / "plain", options), (Files{"a.glob", "b.txt"}));
  // An empty .git folder is enough for the walker to see a work tree, so git is not run here.
  fs::create_directories(dir.path() / "repo/.git");
  write(dir.path() / "repo/a.glob");
  write(dir.path() / "repo/b.txt");
  EXPECT_EQ(walked_files(dir.path() / "repo", options), (Files{"b.txt"}));
}

TEST(WalkerTest, HiddenEntriesAndDotGitAreWalked) {
  TempDir dir;
  write(dir.path() / ".hidden/x");
  write(dir.path() / ".git/HEAD");
  Files all;
  // Calls walk() directly because walked_files() hides both folders and .git. The root is reported
  // too, with an empty relative path.
  walk(dir.path().string(), {}, [&](const WalkEntry& entry) {
    all.insert(std::string(entry.relative_path));
    return WalkAction::kContinue;
  });
  EXPECT_EQ(all, (Files{"", ".git", ".git/HEAD", ".hidden", ".hidden/x"}));
  WalkOptions no_hidden;
  no_hidden.include_hidden = false;
  EXPECT_TRUE(walked_files(dir.path(), no_hidden).empty());
}

// A FIFO where an ignore file would be is no rules, and the walk never waits for its writer.
TEST(WalkerTest, AFifoInPlaceOfAnIgnoreFileIsPassedOver) {
  TempDir dir;
  write(dir.path() / "kept.txt");
  // Opening a pipe for reading normally blocks until something opens it for writing, and nothing
  // here ever does.
  ASSERT_EQ(::mkfifo((dir.path() / ".gitignore").c_str(), 0600), 0);
  // The pipe itself is still listed, as an entry that is not a folder.
  EXPECT_EQ(walked_files(dir.path()), (Files{".gitignore", "kept.txt"}));
}

// The root keeps its trailing slash and no second one is added before a. The root has depth 0, and
// a folder comes before what it contains.
TEST(WalkerTest, PathsJoinTheRootAsGiven) {
  TempDir dir;
  write(dir.path() / "a/b.txt");
  std::vector<std::string> paths;
  std::vector<std::size_t> depths;
  walk(dir.path().string() + "/", {}, [&](const WalkEntry& entry) {
    paths.emplace_back(entry.path);
    depths.push_back(entry.depth);
    return WalkAction::kContinue;
  });
  std::string root = dir.path().string() + "/";
  EXPECT_EQ(paths, (std::vector<std::string>{root, root + "a", root + "a/b.txt"}));
  EXPECT_EQ(depths, (std::vector<std::size_t>{0, 1, 2}));
}

TEST(WalkerTest, SymbolicLinksAreNotFollowedUnlessAskedAndNeverLoop) {
  TempDir dir;
  write(dir.path() / "real/file.txt");
  fs::create_directory_symlink("real", dir.path() / "link");
  fs::create_directory_symlink("..", dir.path() / "real/up");  // a cycle
  // A link that is not followed is listed like a file, even when it points to a folder.
  EXPECT_EQ(walked_files(dir.path()), (Files{"link", "real/file.txt", "real/up"}));
  WalkOptions follow;
  follow.follow_links = true;
  // The file shows up under both real and link, since the two are separate ways to it. real/up
  // leads back to a folder already being walked, so nothing appears below it.
  EXPECT_EQ(walked_files(dir.path(), follow), (Files{"link/file.txt", "real/file.txt"}));
}

TEST(WalkerTest, FollowedLinksWalkEachFolderOnceAtMost) {
  TempDir dir;
  write(dir.path() / "pnpm/a@1/a/index.js");
  write(dir.path() / "pnpm/b@1/b/index.js");
  // The target is resolved from the folder holding the link: ../../b@1/b from pnpm/a@1/a is
  // pnpm/b@1/b.
  fs::create_directory_symlink("../../b@1/b", dir.path() / "pnpm/a@1/a/b");  // a needs b
  fs::create_directory_symlink("../../a@1/a", dir.path() / "pnpm/b@1/b/a");  // and b needs a
  fs::create_directory_symlink("pnpm/a@1/a", dir.path() / "a");
  fs::create_directory_symlink("pnpm/a@1/a", dir.path() / "a_again");
  WalkOptions follow;
  follow.follow_links = true;
  // Both packages appear at their real place and once more through a link: a as a/index.js, b as
  // a/b/index.js. Further links to them, such as a_again or pnpm/a@1/a/b, add nothing.
  EXPECT_EQ(walked_files(dir.path(), follow),
            (Files{"a/b/index.js", "a/index.js", "pnpm/a@1/a/index.js", "pnpm/b@1/b/index.js"}));
}

// `admit` is asked only about entries that a rule or the hidden setting would leave out, so
// kept.txt is not among them. Once skipped is let in, its content follows without a question,
// while the refused .hidden is never entered. The .ignore file still supplies its rules although
// it is not listed itself.
TEST(WalkerTest, AdmitLetsThroughWhatTheRulesLeaveOut) {
  TempDir dir;
  write(dir.path() / ".ignore", "skipped/\n");
  write(dir.path() / "skipped/in.txt");
  write(dir.path() / ".hidden/in.txt");
  write(dir.path() / "kept.txt");
  WalkOptions options;
  options.include_hidden = false;
  std::vector<std::string> asked;
  options.admit = [&](const WalkEntry& entry) {
    asked.emplace_back(entry.relative_path);
    return entry.relative_path == "skipped";
  };
  EXPECT_EQ(walked_files(dir.path(), options), (Files{"kept.txt", "skipped/in.txt"}));
  EXPECT_EQ(asked, (std::vector<std::string>{".hidden", ".ignore", "skipped"}));
}

TEST(WalkerTest, SkipStopDepthAndCancellation) {
  TempDir dir;
  write(dir.path() / "a/deep/x");
  write(dir.path() / "b/y");
  std::vector<std::string> seen;
  // kSkip on a leaves out a/deep and a/deep/x but lets the walk go on to b.
  walk(dir.path().string(), {}, [&](const WalkEntry& entry) {
    seen.emplace_back(entry.relative_path);
    if (entry.relative_path == "a") return WalkAction::kSkip;
    if (entry.relative_path == "b/y") return WalkAction::kStop;
    return WalkAction::kContinue;
  });
  EXPECT_EQ(seen, (std::vector<std::string>{"", "a", "b", "b/y"}));

  WalkOptions shallow;
  // Depth counts from the root at 0. At depth 1 there are only the folders a and b, which
  // walked_files() drops; b/y is at 2 and a/deep/x at 3.
  shallow.max_depth = 1;
  EXPECT_EQ(walked_files(dir.path(), shallow), Files{});
  shallow.max_depth = 2;
  EXPECT_EQ(walked_files(dir.path(), shallow), (Files{"b/y"}));

  runtime::CancellationToken token;
  token.cancel();
  WalkOptions cancelled;
  // The options hold only a pointer, so the token must outlive the walk. It is cancelled
  // beforehand, and no file is reported.
  cancelled.cancel = &token;
  EXPECT_TRUE(walked_files(dir.path(), cancelled).empty());
}

// For a missing root the visitor is never called and nothing is thrown. A file as root gives a
// single entry whose path is the root as passed in.
TEST(WalkerTest, MissingRootYieldsNothingAndAFileRootItself) {
  int count = 0;
  walk("/nonexistent/quenlow", {}, [&](const WalkEntry&) {
    ++count;
    return WalkAction::kContinue;
  });
  EXPECT_EQ(count, 0);
  TempDir dir;
  write(dir.path() / "f.txt");
  std::vector<std::string> paths;
  walk((dir.path() / "f.txt").string(), {}, [&](const WalkEntry& entry) {
    paths.emplace_back(entry.path);
    EXPECT_EQ(entry.type, EntryType::kFile);
    return WalkAction::kContinue;
  });
  EXPECT_EQ(paths, (std::vector<std::string>{(dir.path() / "f.txt").string()}));
}

}  // namespace
}  // namespace quenlow::walk
