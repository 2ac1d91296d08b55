/*
 * Runs the Edit tool on real files and checks the result text together with the bytes left on
 * disk. The tool looks for old_string in the file, refuses when it is missing or ambiguous, and
 * otherwise writes the new text and previews the change. A refused or failed edit must leave the
 * file as it was, which several tests confirm by reading it back. Most calls go straight to the
 * tool object; the last test checks the registry's argument check instead.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <nlohmann/json.hpp>

#include "services/tools/file_tools_test.h"
#include "services/tools/tool_fixture.h"
#include "services/tools/tool_objects.h"

namespace quenlow::services::tools {
namespace {

using Json = nlohmann::json;
using testing::read_bytes;
using testing::write_bytes;

namespace fs = std::filesystem;

class Edit : public testing::ToolTest {
 protected:
  // Edits f.txt holding `content`; answers the result.
  ToolResult edit(std::string_view content, Json args) {
    // Written afresh on each call, so several edits in one test do not build on each other.
    write_bytes(file_, content);
    args["file_path"] = file_.string();
    return run_tool(kEditTool, args);
  }
  std::string file_text() const { return read_bytes(file_); }

  fs::path file_ = path("f.txt");
};

TEST_F(Edit, ReplacesTheSingleOccurrenceAndPreviewsBothStrings) {
  const ToolResult result =
      edit("int a = 1;\nint b = 2;\n", {{"old_string", "b = 2"}, {"new_string", "b = 3"}});
  ASSERT_TRUE(result.ok()) << result.text();
  EXPECT_EQ(result.text(), "Successfully edited " + file_.string() + "\n\n- b = 2\n+ b = 3");
  EXPECT_EQ(file_text(), "int a = 1;\nint b = 3;\n");
}

// With two matches the tool cannot know which one is meant, so it changes neither and tells the
// caller how to go on.
TEST_F(Edit, TwoOccurrencesAreRefusedWithoutReplaceAll) {
  const ToolResult result = edit("x\nx\n", {{"old_string", "x"}, {"new_string", "y"}});
  EXPECT_FALSE(result.ok());
  EXPECT_EQ(result.text(),
            "old_string appears 2 times in file. Use replace_all=true to replace all "
            "occurrences, or provide a more specific old_string.");
  EXPECT_EQ(file_text(), "x\nx\n");
}

TEST_F(Edit, ReplaceAllTakesEveryOccurrenceAndOnlyJsonTrueCounts) {
  EXPECT_TRUE(
      edit("x-x-x", {{"old_string", "x"}, {"new_string", "yy"}, {"replace_all", true}}).ok());
  EXPECT_EQ(file_text(), "yy-yy-yy");
  // The text "true" is not the JSON value true, so it counts as not given and the two matches are
  // refused.
  EXPECT_FALSE(
      edit("x-x", {{"old_string", "x"}, {"new_string", "y"}, {"replace_all", "true"}}).ok());
  // The flag allows several matches but does not demand them; one is fine.
  EXPECT_TRUE(
      edit("one x", {{"old_string", "x"}, {"new_string", "y"}, {"replace_all", true}}).ok());
  EXPECT_EQ(file_text(), "one y");
}

TEST_F(Edit, OverlappingMatchesCountOnce) {
  // The search goes on after the end of a match: the one at 0 uses up bytes 0 and 1, and the
  // single a left at 2 is no match. The count is therefore 1 and the edit needs no replace_all.
  EXPECT_TRUE(edit("aaa", {{"old_string", "aa"}, {"new_string", "X"}}).ok());
  EXPECT_EQ(file_text(), "Xa");
}

TEST_F(Edit, LineEndsAndByteOrderMarkStay) {
  // The text is handled as it stands, so the byte order mark and the CR LF ends around the match
  // are neither dropped nor converted.
  EXPECT_TRUE(
      edit("\xEF\xBB\xBFone\r\ntwo\r\n", {{"old_string", "two"}, {"new_string", "2"}}).ok());
  EXPECT_EQ(file_text(), "\xEF\xBB\xBFone\r\n2\r\n");
}

TEST_F(Edit, NotFoundListsAtMostThreeSimilarLinesInFileOrder) {
  const std::string content =
      "fn alpha() {\n"
      "    let value = 1;\n"
      "}\n"
      "fn beta() {\n"
      "  fn gamma() {}\n"
      "fn delta() {\n";
  const ToolResult result =
      edit(content, {{"old_string", "\n  fn alpha(x) {\n  body\n"}, {"new_string", "z"}});
  EXPECT_FALSE(result.ok());
  EXPECT_EQ(result.text(),
            "old_string not found in file: " + file_.string() +
                ". Possible similar lines:\n"
                "  L1: fn alpha() {\n"
                "  L4: fn beta() {\n"
                "  L5:   fn gamma() {}\n"
                "Use Read to view the current content, then retry with the exact text "
                "(including whitespace/indentation).");
  EXPECT_EQ(file_text(), content);
}

TEST_F(Edit, HintsSkipTheExactLineKeepShortOnesAndCutLongOnes) {
  // 207 bytes long, so its hint is cut to the first 120: the prefix, a blank and 113 times q, with
  // no sign that something was cut.
  const std::string long_line = "prefix " + std::string(200, 'q');
  const ToolResult result = edit("prefix } x\n}\r\n" + long_line + "\n",
                                 {{"old_string", "\n  prefix } x\r\nmore"}, {"new_string", ""}});
  // Line 1 equals the needle: skipped; "}" is inside the needle; the long line starts with
  // the needle's first word.
  EXPECT_EQ(
      result.text(),
      "old_string not found in file: " + file_.string() +
          ". Possible similar lines:\n  L2: }\n  L3: " + std::string(long_line.substr(0, 120)) +
          "\nUse Read to view the current content, then retry with the exact text "
          "(including whitespace/indentation).");
}

TEST_F(Edit, NotFoundWithoutHintsAndWithABlankOldString) {
  const std::string expected =
      "old_string not found in file: " + file_.string() +
      ". The file may have changed since it was last read — use Read to view the current "
      "content near the intended edit location, then retry with the exact text (including "
      "whitespace/indentation).";
  EXPECT_EQ(edit("abc\n", {{"old_string", "zzz"}, {"new_string", ""}}).text(), expected);
  // Blank text is not empty, so it passes the check for a required argument, but it has no line to
  // compare with and gives no hints.
  EXPECT_EQ(edit("abc\n", {{"old_string", " \n\t\n"}, {"new_string", ""}}).text(), expected);
}

TEST_F(Edit, LongStringsArePreviewedCutAtCharacters) {
  std::string old_string;
  for (int i = 0; i < 100; ++i) old_string += "中";  // 300 bytes
  const ToolResult result =
      edit("<" + old_string + ">", {{"old_string", old_string}, {"new_string", "n"}});
  ASSERT_TRUE(result.ok()) << result.text();
  // The preview keeps 198 bytes, which are 66 whole characters of three bytes each. The dots
  // follow the short new string as well.
  EXPECT_EQ(result.text(), "Successfully edited " + file_.string() + "\n\n- " +
                               old_string.substr(0, 198) + "...\n+ n...");
  // Only the preview is shortened; the replacement itself takes all 300 bytes.
  EXPECT_EQ(file_text(), "<n>");
}

TEST_F(Edit, ArgumentTexts) {
  write_bytes(file_, "abc");
  const std::string file = file_.string();
  EXPECT_EQ(run_tool(kEditTool, {{"old_string", "a"}, {"new_string", "b"}}).text(),
            "file_path is required — 必须提供要编辑文件的绝对路径");
  EXPECT_EQ(
      run_tool(kEditTool, {{"file_path", file}, {"old_string", 1}, {"new_string", "b"}}).text(),
      "old_string is required — 必须提供要查找替换的原文");
  // An empty string would match at every position, so it is refused like a missing one, with
  // replace_all too.
  EXPECT_EQ(
      run_tool(kEditTool, {{"file_path", file}, {"old_string", ""}, {"new_string", "b"}}).text(),
      "old_string is required — 必须提供要查找替换的原文");
  EXPECT_EQ(
      run_tool(
          kEditTool,
          {{"file_path", file}, {"old_string", ""}, {"new_string", "b"}, {"replace_all", true}})
          .text(),
      "old_string is required — 必须提供要查找替换的原文");
  EXPECT_EQ(run_tool(kEditTool, {{"file_path", file}, {"old_string", "a"}}).text(),
            "new_string is required — 必须提供替换后的新文本");
  EXPECT_EQ(file_text(), "abc");
}

TEST_F(Edit, ReadFailures) {
  EXPECT_EQ(
      run_tool(kEditTool,
               {{"file_path", path("none").string()}, {"old_string", "a"}, {"new_string", "b"}})
          .text(),
      "Failed to read file: No such file or directory");
  write_bytes(file_, "\xFF\xFE");
  EXPECT_EQ(
      run_tool(kEditTool, {{"file_path", file_.string()}, {"old_string", "a"}, {"new_string", "b"}})
          .text(),
      "Failed to read file: stream did not contain valid UTF-8");
  // The system's message comes without its error number, unlike the warnings of the skill loader.
  EXPECT_EQ(
      run_tool(kEditTool,
               {{"file_path", dir_.path().string()}, {"old_string", "a"}, {"new_string", "b"}})
          .text(),
      "Failed to read file: Is a directory");
}

TEST_F(Edit, KeepsModeBits) {
  write_bytes(file_, "run");
  ::chmod(file_.c_str(), 0700);
  // The mode has to survive however the new content gets into place; a file created anew would
  // take default permissions and lose the execute bit.
  ASSERT_TRUE(
      run_tool(kEditTool,
               {{"file_path", file_.string()}, {"old_string", "run"}, {"new_string", "walk"}})
          .ok());
  struct stat info {};
  ::stat(file_.c_str(), &info);
  // The mask drops the file type, which st_mode holds next to the permission bits.
  EXPECT_EQ(info.st_mode & 07777, 0700u);
}

TEST_F(Edit, AFailedWriteLeavesTheOriginalByteIdentical) {
  const std::string original = "keep\r\nthis\xEF\xBB\xBF\n";
  write_bytes(file_, original);
  // By default this signal ends the process when a write passes the size limit. Ignored, it lets
  // the write fail with an error the tool can report.
  auto* previous_signal = std::signal(SIGXFSZ, SIG_IGN);
  rlimit previous{};
  ::getrlimit(RLIMIT_FSIZE, &previous);
  rlimit limit = previous;
  // Only the soft limit is lowered, so it can be raised again without privileges. The original has
  // 14 bytes and fits; the edited text would have 14 - 4 + 500 = 510 and does not.
  limit.rlim_cur = 64;
  ::setrlimit(RLIMIT_FSIZE, &limit);
  const ToolResult result = run_tool(kEditTool, {{"file_path", file_.string()},
                                                 {"old_string", "this"},
                                                 {"new_string", std::string(500, 'x')}});
  ::setrlimit(RLIMIT_FSIZE, &previous);
  // Limit and signal hold for the whole process, so both are restored before the checks, which may
  // themselves write output.
  std::signal(SIGXFSZ, previous_signal);
  EXPECT_EQ(result.text(), "Failed to write file: File too large");
  EXPECT_EQ(file_text(), original);
  // The folder holds nothing new, so a failed write leaves no partial file behind.
  EXPECT_EQ(testing::listing(dir_.path()), "data;f.txt;");
}

TEST_F(Edit, ThroughTheRegistryAMissingStringIsTheRequiredArgumentText) {
  // A null counts as missing just like an absent key, and one message names both arguments.
  EXPECT_EQ(missing_required_args(registry_.read_call(
                "Edit", {{"file_path", file_.string()}, {"old_string", nullptr}})),
            "Edit 工具参数校验失败：缺少必填参数 old_string, new_string");
}

}  // namespace
}  // namespace quenlow::services::tools
