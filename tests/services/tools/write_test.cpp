#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <nlohmann/json.hpp>

#include "services/tools/file_tools_test.h"
#include "services/tools/tool_fixture.h"
#include "services/tools/tool_objects.h"
#include "support/file_size_limit.h"

namespace quenlow::services::tools {
namespace {

using Json = nlohmann::json;
using testing::read_bytes;
using testing::ToolTest;
using testing::write_bytes;

namespace fs = std::filesystem;

mode_t mode_of(const fs::path& path) {
  struct stat info {};
  ::stat(path.c_str(), &info);
  return info.st_mode & 07777;
}

class Write : public ToolTest {};

TEST_F(Write, CreatesTheFileAndItsFoldersAndCountsUtf8Bytes) {
  const fs::path file = path("a/b/c.txt");
  const ToolResult result =
      run_tool(kWriteTool, {{"file_path", file.string()}, {"content", "中文"}});
  ASSERT_TRUE(result.ok()) << result.text();
  EXPECT_EQ(result.text(), "Successfully wrote 6 bytes to " + file.string());
  EXPECT_EQ(read_bytes(file), "中文");
  EXPECT_EQ(testing::listing(file.parent_path()), "c.txt;");
}

TEST_F(Write, OverwritingAddsTheNoteEvenForEqualContent) {
  const fs::path file = path("f.txt");
  write_bytes(file, "same");
  const ToolResult result =
      run_tool(kWriteTool, {{"file_path", file.string()}, {"content", "same"}});
  EXPECT_EQ(result.text(),
            "Successfully wrote 4 bytes to " + file.string() +
                "\nNOTE: this file already existed and was fully overwritten. For partial "
                "modifications of existing files, prefer the Edit tool next time.");
}

TEST_F(Write, EmptyContentMakesAnEmptyFile) {
  const fs::path file = path("empty.txt");
  EXPECT_EQ(run_tool(kWriteTool, {{"path", file.string()}, {"content", ""}}).text(),
            "Successfully wrote 0 bytes to " + file.string());
  EXPECT_TRUE(fs::exists(file));
  EXPECT_EQ(fs::file_size(file), 0u);
}

TEST_F(Write, ArgumentTexts) {
  EXPECT_EQ(run_tool(kWriteTool, {{"content", "x"}}).text(),
            "file_path is required — 必须提供要写入文件的绝对路径");
  EXPECT_EQ(run_tool(kWriteTool, {{"file_path", path("x").string()}, {"content", 5}}).text(),
            "content is required — 必须提供要写入的文件内容");
  EXPECT_FALSE(fs::exists(path("x")));
}

TEST_F(Write, AFolderAtThePathFailsTheWrite) {
  fs::create_directory(path("folder"));
  const ToolResult result =
      run_tool(kWriteTool, {{"file_path", path("folder").string()}, {"content", "x"}});
  EXPECT_FALSE(result.ok());
  EXPECT_EQ(result.text(), "Failed to write file: Is a directory");
}

TEST_F(Write, AFileWhereAFolderMustBeFailsTheFolders) {
  write_bytes(path("plain"), "x");
  const ToolResult result =
      run_tool(kWriteTool, {{"file_path", path("plain/sub/f.txt").string()}, {"content", "x"}});
  EXPECT_FALSE(result.ok());
  EXPECT_TRUE(result.text().starts_with("Failed to create directories: ")) << result.text();
}

TEST_F(Write, KeepsModeBitsAndWritesThroughASymlinkToItsTarget) {
  const fs::path target = path("real.sh");
  write_bytes(target, "old");
  ::chmod(target.c_str(), 0751);
  const fs::path link = path("link.sh");
  fs::create_symlink("real.sh", link);
  ASSERT_TRUE(run_tool(kWriteTool, {{"file_path", link.string()}, {"content", "new"}}).ok());
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(read_bytes(target), "new");
  EXPECT_EQ(mode_of(target), 0751u);
  EXPECT_EQ(testing::listing(dir_.path()), "data;link.sh;real.sh;");
}

TEST_F(Write, DanglingSymlinkCreatesItsTarget) {
  fs::create_symlink(path("made.txt"), path("dangling"));
  ASSERT_TRUE(
      run_tool(kWriteTool, {{"file_path", path("dangling").string()}, {"content", "m"}}).ok());
  EXPECT_EQ(read_bytes(path("made.txt")), "m");
  EXPECT_TRUE(fs::is_symlink(path("dangling")));
}

TEST_F(Write, NewFilesGetTheModeOfTheUmask) {
  const mode_t previous = ::umask(022);
  ASSERT_TRUE(run_tool(kWriteTool, {{"file_path", path("n.txt").string()}, {"content", "n"}}).ok());
  ::umask(previous);
  EXPECT_EQ(mode_of(path("n.txt")), 0644u);
}

TEST_F(Write, DevicesAreWrittenInPlace) {
  ASSERT_TRUE(run_tool(kWriteTool, {{"file_path", "/dev/null"}, {"content", "gone"}}).ok());
  struct stat info {};
  ASSERT_EQ(::stat("/dev/null", &info), 0);
  EXPECT_TRUE(S_ISCHR(info.st_mode));
}

TEST_F(Write, AFailedWriteLeavesTheOldContentAndNoTempFile) {
  const fs::path file = path("keep.txt");
  write_bytes(file, "original");
  ToolResult result = ToolResult::success("");
  {
    FileSizeLimit limit(1024);
    result =
        run_tool(kWriteTool, {{"file_path", file.string()}, {"content", std::string(4096, 'x')}});
  }
  EXPECT_FALSE(result.ok());
  EXPECT_EQ(result.text(), "Failed to write file: File too large");
  EXPECT_EQ(read_bytes(file), "original");
  EXPECT_EQ(testing::listing(dir_.path()), "data;keep.txt;");
}

TEST_F(Write, AReadOnlyFolderFailsAndKeepsTheFile) {
  if (::geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders";
  fs::create_directory(path("ro"));
  write_bytes(path("ro/f.txt"), "original");
  ::chmod(path("ro").c_str(), 0555);
  const ToolResult result =
      run_tool(kWriteTool, {{"file_path", path("ro/f.txt").string()}, {"content", "new"}});
  ::chmod(path("ro").c_str(), 0755);
  EXPECT_EQ(result.text(), "Failed to write file: Permission denied");
  EXPECT_EQ(read_bytes(path("ro/f.txt")), "original");
}

}  // namespace
}  // namespace quenlow::services::tools

namespace quenlow::services::tools {
namespace {

TEST_F(Write, AFifoWithoutReaderFailsAtOnce) {
  const std::string fifo = path("pipe").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const ToolResult result = run_tool(kWriteTool, {{"file_path", fifo}, {"content", "x"}});
  EXPECT_EQ(result.text(), "Failed to write file: No such device or address");
  struct stat info {};
  ASSERT_EQ(::stat(fifo.c_str(), &info), 0);
  EXPECT_TRUE(S_ISFIFO(info.st_mode));
}

}  // namespace
}  // namespace quenlow::services::tools
