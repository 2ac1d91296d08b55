/*
 * Runs the Read tool on files written to the fixture's folder and compares the whole result text.
 * A test writes exact bytes with write_bytes, passes JSON arguments to run_tool, then checks ok()
 * and text(). Two parameterized suites cover line numbering and the offset and limit window. The
 * Read fixture covers fallback keys, failure texts, images, binary content, chunk boundaries, the
 * size cap and files that are not regular.
 */
#include "services/tools/read.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <string>

#include "services/tools/file_tools_test.h"
#include "services/tools/tool_fixture.h"
#include "services/tools/tool_objects.h"
#include "support/wait_limit.h"

namespace quenlow::services::tools {
namespace {

using Json = nlohmann::json;
using testing::ToolTest;
using testing::write_bytes;

struct ContentCase {
  const char* label;
  std::string content;
  std::string expected;
};

class ReadContent : public ToolTest, public ::testing::WithParamInterface<ContentCase> {};

TEST_P(ReadContent, NumbersEachLine) {
  const std::string file = path("f.txt").string();
  write_bytes(file, GetParam().content);
  const ToolResult result = run_tool(kReadTool, {{"file_path", file}});
  ASSERT_TRUE(result.ok()) << result.text();
  EXPECT_EQ(result.text(), GetParam().expected);
}

// A carriage return is dropped only together with the line feed after it, so "c\r" at the end of
// the file keeps its own. Each line of the result ends with a line feed even if the file does not,
// and a final line feed opens no further line: "one" and "one\n" read alike. Strings with a zero
// byte are given their length, 3 and 9 + 3 + 1 = 13, because a plain literal would end at that
// byte.
INSTANTIATE_TEST_SUITE_P(
    Lines, ReadContent,
    ::testing::Values(ContentCase{"crlf", "a\r\nb\r\n", "     1→a\n     2→b\n"},
                      ContentCase{"no_final_line_feed", "one", "     1→one\n"},
                      ContentCase{"final_line_feed", "one\n", "     1→one\n"},
                      ContentCase{"lone_cr_stays", "a\rb\nc\r", "     1→a\rb\n     2→c\r\n"},
                      ContentCase{"line_feed_alone", "\n", "     1→\n"},
                      ContentCase{"empty_lines_kept", "a\n\n\nb",
                                  "     1→a\n     2→\n     3→\n     4→b\n"},
                      ContentCase{"bom_stays", "\xEF\xBB\xBFx\n", "     1→\xEF\xBB\xBFx\n"},
                      ContentCase{"zero_bytes_are_text", std::string("a\0b", 3),
                                  std::string("     1→a\0b\n", 13)},
                      ContentCase{"multibyte", "中文\n", "     1→中文\n"}),
    [](const auto& param_info) { return std::string(param_info.param.label); });

struct WindowCase {
  const char* label;
  Json args;
  std::string expected;
};

class ReadWindow : public ToolTest, public ::testing::WithParamInterface<WindowCase> {};

TEST_P(ReadWindow, SelectsLines) {
  const std::string file = path("f.txt").string();
  write_bytes(file, "l1\nl2\nl3\n");
  Json args = GetParam().args;
  args["file_path"] = file;
  const ToolResult result = run_tool(kReadTool, args);
  ASSERT_TRUE(result.ok()) << result.text();
  EXPECT_EQ(result.text(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    OffsetAndLimit, ReadWindow,
    ::testing::Values(
        WindowCase{"offset_0_as_1", {{"offset", 0}}, "     1→l1\n     2→l2\n     3→l3\n"},
        WindowCase{"offset_2", {{"offset", 2}}, "     2→l2\n     3→l3\n"},
        WindowCase{"offset_and_limit", {{"offset", 2}, {"limit", 1}}, "     2→l2\n"},
        WindowCase{"limit_0_inside", {{"offset", 2}, {"limit", 0}}, ""},
        WindowCase{"limit_past_end", {{"limit", 10}}, "     1→l1\n     2→l2\n     3→l3\n"},
        WindowCase{"huge_limit", {{"offset", 3}, {"limit", UINT64_MAX}}, "     3→l3\n"},
        WindowCase{"offset_beyond", {{"offset", 4}}, "[Offset 4 is beyond file length (3 lines)]"},
        WindowCase{"huge_offset",
                   {{"offset", UINT64_MAX}},
                   "[Offset 18446744073709551615 is beyond file length (3 lines)]"},
        WindowCase{"string_offset_ignored", {{"offset", "2"}}, "     1→l1\n     2→l2\n     3→l3\n"},
        WindowCase{"negative_limit_ignored", {{"limit", -1}}, "     1→l1\n     2→l2\n     3→l3\n"},
        WindowCase{"fraction_ignored",
                   {{"offset", 2.0}, {"limit", nullptr}},
                   "     1→l1\n     2→l2\n     3→l3\n"}),
    [](const auto& param_info) { return std::string(param_info.param.label); });

class Read : public ToolTest {};

// With 0 lines even the default offset 1 is beyond the end. The notice quotes the offset as given,
// so 0 stays 0 here.
TEST_F(Read, EmptyFileReportsTheOffset) {
  const std::string file = path("empty.txt").string();
  write_bytes(file, "");
  EXPECT_EQ(run_tool(kReadTool, {{"file_path", file}}).text(),
            "[Offset 1 is beyond file length (0 lines)]");
  EXPECT_EQ(run_tool(kReadTool, {{"file_path", file}, {"offset", 0}}).text(),
            "[Offset 0 is beyond file length (0 lines)]");
}

// A key whose value is empty or not a string is passed over for another spelling; the required
// text comes only when none is usable.
TEST_F(Read, PathFallbacksAndTheMissingPathText) {
  const std::string file = path("f.txt").string();
  write_bytes(file, "x");
  EXPECT_EQ(run_tool(kReadTool, {{"file_path", ""}, {"path", file}}).text(), "     1→x\n");
  EXPECT_EQ(run_tool(kReadTool, {{"file_path", 3}, {"filePath", file}}).text(), "     1→x\n");
  const ToolResult missing = run_tool(kReadTool, {{"path", ""}});
  EXPECT_FALSE(missing.ok());
  EXPECT_EQ(missing.text(),
            "file_path is required — 必须提供要读取文件的绝对路径（例如 file_path: "
            "\"/home/user/a.txt\"）");
}

TEST_F(Read, FailureTexts) {
  const std::string missing = path("nope.txt").string();
  EXPECT_EQ(run_tool(kReadTool, {{"file_path", missing}}).text(), "File not found: " + missing);
  const std::string folder = dir_.path().string();
  EXPECT_EQ(run_tool(kReadTool, {{"file_path", folder}}).text(),
            "Path is a directory, not a file: " + folder);
  // f.txt exists, so a path cut at the zero byte would find it. The expected failure shows that
  // the whole string is used.
  const std::string with_nul = path("f.txt").string() + std::string(1, '\0') + "x";
  write_bytes(path("f.txt"), "x");
  EXPECT_EQ(run_tool(kReadTool, {{"file_path", with_nul}}).text(), "File not found: " + with_nul);
}

// The extension alone decides, in either case: the five bytes are no picture. "a.tar.gz" ends in
// gz and ".png" has no extension, so both are read as text.
TEST_F(Read, ImagesAreReportedNotRead) {
  for (const char* name : {"pic.PNG", "logo.svg", "a.ico"}) {
    const std::string file = path(name).string();
    write_bytes(file, "12345");
    const ToolResult result = run_tool(kReadTool, {{"file_path", file}});
    EXPECT_TRUE(result.ok()) << name;
    EXPECT_EQ(result.text(), "[Image file: " + file + " (5 bytes)]");
  }
  const std::string archive = path("a.tar.gz").string();
  write_bytes(archive, "text");
  EXPECT_EQ(run_tool(kReadTool, {{"file_path", archive}}).text(), "     1→text\n");
  const std::string dot_only = path(".png").string();
  write_bytes(dot_only, "hidden");
  EXPECT_EQ(run_tool(kReadTool, {{"file_path", dot_only}}).text(), "     1→hidden\n");
}

TEST_F(Read, Utf16WithItsBomIsBinary) {
  const std::string file = path("u16.txt").string();
  // Zero bytes alone would pass as text; 0xFF and 0xFE cannot occur in UTF-8 and make the file
  // binary.
  write_bytes(file, std::string("\xFF\xFEh\0i\0", 6));
  const ToolResult result = run_tool(kReadTool, {{"file_path", file}});
  EXPECT_FALSE(result.ok());
  EXPECT_EQ(result.text(), "[Binary file: " + file + " (6 bytes)]");
}

TEST_F(Read, CharactersAndLineEndsSplitBetweenReadChunks) {
  const std::string file = path("split.txt").string();
  // The reader takes 64 KiB at a time: the character and the "\r\n" straddle that boundary.
  write_bytes(file, std::string(65535, 'a') + "中\r\nz");
  const ToolResult whole = run_tool(kReadTool, {{"file_path", file}, {"offset", 2}});
  EXPECT_EQ(whole.text(), "     2→z\n");
  write_bytes(file, std::string(65535, 'a') + "\r\nz");
  EXPECT_EQ(run_tool(kReadTool, {{"file_path", file}, {"offset", 2}}).text(), "     2→z\n");
  // The character begun in the first chunk is broken by "A" in the second: 65535 + 2 + 1 = 65538
  // bytes.
  write_bytes(file, std::string(65535, 'a') + "\xE4\xB8" + "A");
  EXPECT_EQ(run_tool(kReadTool, {{"file_path", file}}).text(),
            "[Binary file: " + file + " (65538 bytes)]");
  // The file ends exactly with the first chunk, so the unfinished character has to be noticed at
  // the end of the file.
  write_bytes(file, std::string(65535, 'a') + "\xE4");
  EXPECT_EQ(run_tool(kReadTool, {{"file_path", file}}).text(),
            "[Binary file: " + file + " (65536 bytes)]");
}

TEST_F(Read, WideLineNumbersTakeMoreRoom) {
  const std::string file = path("many.txt").string();
  // Six digits fill the column, so 1000000 widens its line instead of losing a digit. The late
  // offset keeps the result to three lines.
  write_bytes(file, std::string(1'000'001, '\n'));
  EXPECT_EQ(run_tool(kReadTool, {{"file_path", file}, {"offset", 999'999}}).text(),
            "999999→\n1000000→\n1000001→\n");
}

TEST_F(Read, ResultOverTheCapIsCutAtACharacterBoundary) {
  const std::string file = path("big.txt").string();
  // "     1→" is 9 bytes: 9 + 49991 + "\n" = 50001 bytes of result.
  write_bytes(file, std::string(49991, 'a'));
  // What stays is 9 + 49991 = 50000 bytes, so only the final line feed is lost. The total in the
  // notice is the file's size, not that of the numbered result.
  const ToolResult exact = run_tool(kReadTool, {{"file_path", file}});
  EXPECT_EQ(exact.text(), "     1→" + std::string(49991, 'a') +
                              "\n\n[... file truncated, showing "
                              "first 50000 bytes of 49991 "
                              "total ...]");
  write_bytes(file, std::string(49990, 'a'));
  EXPECT_EQ(run_tool(kReadTool, {{"file_path", file}}).text().size(), 50000u);

  // Bytes 49998..50000 hold one character: the cut moves back to 49998.
  write_bytes(file, std::string(49989, 'a') + "中b");
  // 9 + 49989 = 49998 bytes are kept, although the notice names the cap of 50000.
  const std::string cut = run_tool(kReadTool, {{"file_path", file}}).text();
  EXPECT_EQ(cut, "     1→" + std::string(49989, 'a') +
                     "\n\n[... file truncated, showing first 50000 bytes of 49993 total ...]");
}

// Both are turned away by their kind, before a read: /dev/zero would never end.
TEST_F(Read, FifoAndDevicesNeverBlock) {
  const std::string fifo = path("pipe").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(run_tool(kReadTool, {{"file_path", fifo}}).text(),
            "Failed to read file: not a regular file");
  EXPECT_EQ(run_tool(kReadTool, {{"file_path", "/dev/zero"}}).text(),
            "Failed to read file: not a regular file");
  // Opening the fifo would block until a writer came: none ever does.
  EXPECT_LT(std::chrono::steady_clock::now() - started, kWaitLimit);
}

TEST_F(Read, RelativePathsResolveAgainstTheCurrentFolder) {
  const auto previous = std::filesystem::current_path();
  std::filesystem::current_path(dir_.path());
  write_bytes("rel.txt", "r");
  const ToolResult result = run_tool(kReadTool, {{"file_path", "rel.txt"}});
  // The current folder belongs to the whole process, so it is put back for the tests that follow.
  std::filesystem::current_path(previous);
  EXPECT_EQ(result.text(), "     1→r\n");
}

// A dot in a folder name or at the start of the file name opens no extension, and a trailing dot
// leaves an empty one.
TEST(LowercaseExtension, LastComponentAfterItsLastDot) {
  EXPECT_EQ(lowercase_extension("/x/a.PNG"), "png");
  EXPECT_EQ(lowercase_extension("/x/a.tar.gz"), "gz");
  EXPECT_EQ(lowercase_extension("/x/.png"), "");
  EXPECT_EQ(lowercase_extension("/x.d/file"), "");
  EXPECT_EQ(lowercase_extension("file."), "");
}

}  // namespace
}  // namespace quenlow::services::tools
