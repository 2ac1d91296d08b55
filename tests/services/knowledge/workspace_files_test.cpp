// Collecting a workspace's text files.
#include "services/knowledge/workspace_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/temp_dir.h"

namespace quenlow::services::knowledge {
namespace {

namespace fs = std::filesystem;

class CollectFiles : public ::testing::Test {
 protected:
  void write(const std::string& relative, std::string_view bytes) {
    const fs::path path = root_.path() / relative;
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
  }

  // The collected paths relative to the root, sorted.
  std::vector<std::string> collected() const {
    // Sorting makes the comparisons independent of the order in which the folder is walked.
    std::vector<std::string> names;
    for (const WorkspaceFile& file : collect_workspace_files(root_.path().native())) {
      names.push_back(fs::relative(file.path, root_.path()).generic_string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  TempDir root_;
};

TEST_F(CollectFiles, KeepsOnlySmallReadableTextFiles) {
  // The size limit is inclusive: a file of exactly this many bytes is kept, and one byte more
  // drops it.
  write("limit.txt", std::string(kMaxCollectedFileBytes, 'a'));
  write("over.txt", std::string(kMaxCollectedFileBytes + 1, 'a'));
  std::string nul_late(9000, 'a');
  // Index kBinaryProbeBytes is the first byte behind the probed range, so this NUL goes unseen and
  // the file is kept. One index lower is the last probed byte, and there a NUL marks the file as
  // binary. The strings must stay longer than the probe for both indices to exist.
  nul_late[kBinaryProbeBytes] = '\0';
  write("nul_late.txt", nul_late);
  std::string nul_early(9000, 'a');
  nul_early[kBinaryProbeBytes - 1] = '\0';
  write("nul_early.txt", nul_early);
  // A lone E9 byte is not valid UTF-8, so the file is dropped, whereas a byte order mark is valid
  // and stays.
  write("latin1.txt", "caf\xE9");
  write("bom.txt", "\xEF\xBB\xBFtext");
  write("blank.txt", "  \n\t\n");
  write("empty.txt", "");
  write(".hidden", "text");
  write(".quenlow/knowledge/WIKI.md", "wiki");
  write("src/main.rs", "fn main() {}");
  // The link is skipped, so its target is collected once, under its own path.
  fs::create_symlink(root_.path() / "src/main.rs", root_.path() / "link.rs");
  EXPECT_EQ(collected(),
            (std::vector<std::string>{"bom.txt", "limit.txt", "nul_late.txt", "src/main.rs"}));
}

TEST_F(CollectFiles, RecordsPathMtimeAndContent) {
  write("a.md", "\xEF\xBB\xBF# A\n");
  const fs::path path = root_.path() / "a.md";
  struct utimbuf times {
    1700000000, 1700000000
  };
  // Sets a known mtime, which is recorded as whole seconds since 1970 in decimal text.
  ASSERT_EQ(::utime(path.c_str(), &times), 0);
  const std::vector<WorkspaceFile> files = collect_workspace_files(root_.path().native());
  ASSERT_EQ(files.size(), 1U);
  EXPECT_EQ(files[0].path, path.native());
  EXPECT_EQ(files[0].mtime, "1700000000");
  // The byte order mark stays in the content, so sizes taken from it count those three bytes as
  // well.
  EXPECT_EQ(files[0].content, "\xEF\xBB\xBF# A\n");

  struct utimbuf before_1970 {
    - 10, -10
  };
  // A time before 1970 has no stamp and is recorded as empty text; the file itself is still
  // collected.
  ASSERT_EQ(::utime(path.c_str(), &before_1970), 0);
  EXPECT_EQ(collect_workspace_files(root_.path().native())[0].mtime, "");
}

TEST_F(CollectFiles, IgnoreFilesCountGitignoreOnlyInARepository) {
  write(".ignore", "skipped.txt\n");
  write(".gitignore", "kept.txt\n");
  write("skipped.txt", "x");
  write("kept.txt", "x");
  // The .ignore file works anywhere, but .gitignore has no effect until a .git folder exists, so
  // kept.txt is still collected here.
  EXPECT_EQ(collected(), (std::vector<std::string>{"kept.txt"}));
  // An empty .git folder is enough to make this a repository. From then on both files are ignored,
  // and the two dot files are hidden anyway.
  fs::create_directories(root_.path() / ".git");
  EXPECT_TRUE(collected().empty());
}

TEST_F(CollectFiles, AMissingFolderGivesNone) {
  // A missing root gives an empty list and no exception.
  EXPECT_TRUE(collect_workspace_files((root_.path() / "missing").native()).empty());
}

}  // namespace
}  // namespace quenlow::services::knowledge
