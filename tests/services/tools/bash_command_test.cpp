/*
 * Checks the parts of the Bash tool that need no process: reading the arguments, choosing the
 * shell and its command line, decoding output lines and composing the result text. The functions
 * take plain values and return plain values, so the Windows command lines are checked on other
 * platforms too. The result text is built from two CappedText buffers, one for each stream, and
 * bash_exit_line finds the closing line of such a text again.
 */
#include "services/tools/bash_command.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "services/tools/tool.h"

namespace quenlow::services::tools {
namespace {

using Json = nlohmann::json;

TEST(ReadBashArgs, CommandIsRequiredAsAString) {
  // Arguments that are an array or a bare string have no members to look up, yet they must end in
  // the same ToolError as a missing command and not in an exception of the JSON library.
  for (const Json& args : {Json::object(), Json{{"command", 7}}, Json{{"command", nullptr}},
                           Json::array({"ls"}), Json("ls")}) {
    try {
      read_bash_args(args, "/ws");
      FAIL() << args.dump();
    } catch (const ToolError& error) {
      EXPECT_EQ(error.text(), "command is required");
    }
  }
}

struct TimeoutCase {
  const char* name;
  Json value;
  std::uint64_t seconds;
};

class BashTimeoutTest : public ::testing::TestWithParam<TimeoutCase> {};

TEST_P(BashTimeoutTest, OnlyNonNegativeIntegersCount) {
  Json args = {{"command", "x"}, {"timeout", GetParam().value}};
  EXPECT_EQ(read_bash_args(args, "/ws").timeout_seconds, GetParam().seconds);
}

// Values that do not count give the default of 300 seconds and no error. The JSON kind decides,
// not the amount: 60.0 is a float and so gives 300, while 0 and the largest unsigned value are
// kept as they are.
INSTANTIATE_TEST_SUITE_P(
    Cases, BashTimeoutTest,
    ::testing::Values(TimeoutCase{"Given", 5, 5}, TimeoutCase{"Zero", 0, 0},
                      TimeoutCase{"Huge", UINT64_MAX, UINT64_MAX}, TimeoutCase{"Negative", -5, 300},
                      TimeoutCase{"Fraction", 2.5, 300}, TimeoutCase{"WholeFloat", 60.0, 300},
                      TimeoutCase{"Text", "60", 300}, TimeoutCase{"Null", nullptr, 300}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(ReadBashArgs, WorkingFolderIsCwdUnchangedElseTheWorkspace) {
  EXPECT_EQ(read_bash_args({{"command", "x"}, {"cwd", "rel/dir"}}, "/ws").cwd, "rel/dir");
  // An empty string is still a string and is kept; only a missing cwd or one of another kind gives
  // the workspace.
  EXPECT_EQ(read_bash_args({{"command", "x"}, {"cwd", ""}}, "/ws").cwd, "");
  EXPECT_EQ(read_bash_args({{"command", "x"}, {"cwd", 3}}, "/ws").cwd, "/ws");
  // The byte FF cannot occur in UTF-8, so it is replaced by U+FFFD, written here as its three
  // bytes EF BF BD.
  EXPECT_EQ(read_bash_args({{"command", "x"}}, "/w\xFFs").cwd, "/w\xEF\xBF\xBDs");
}

TEST(BashShell, SeveralLinesRunUnderBash) {
  EXPECT_FALSE(is_multi_line("echo a; echo b"));
  EXPECT_TRUE(is_multi_line("echo a\necho b"));
  // A carriage return alone counts as a line break, even at the end with nothing after it.
  EXPECT_TRUE(is_multi_line("echo a\r"));
  EXPECT_EQ(linux_shell_argv("echo a"), (std::vector<std::string>{"/bin/sh", "-c", "echo a"}));
  auto argv = linux_shell_argv("echo a\necho b");
  // Where bash lies differs between systems, so only the end of the path is checked.
  EXPECT_TRUE(argv[0].ends_with("/bash")) << argv[0];
  EXPECT_EQ(argv[2], "echo a\necho b");
}

struct WindowsCase {
  const char* name;
  std::string command;
  std::string line;
};

class WindowsCommandLineTest : public ::testing::TestWithParam<WindowsCase> {};

TEST_P(WindowsCommandLineTest, BuildsTheLineVerbatim) {
  EXPECT_EQ(windows_command_line(GetParam().command), GetParam().line);
}

// One line goes to cmd.exe unchanged, quotes included, after chcp 65001 has set the console to
// UTF-8; the & runs the command whatever chcp answered. A command with a line break goes to
// PowerShell in encoded form, so its quotes and line ends need no escaping on the command line.
// Even a single trailing carriage return is enough for that.
INSTANTIATE_TEST_SUITE_P(
    Cases, WindowsCommandLineTest,
    ::testing::Values(
        WindowsCase{"OneLine", "dir /b \"C:\\a b\"",
                    "\"cmd.exe\" /C chcp 65001 >nul & dir /b \"C:\\a b\""},
        WindowsCase{"Empty", "", "\"cmd.exe\" /C chcp 65001 >nul & "},
        WindowsCase{"LoneCarriageReturnGoesToPowerShell", "dir\r",
                    "\"powershell.exe\" -NoProfile -ExecutionPolicy Bypass -EncodedCommand "
                    "dAByAHkAIAB7ACAAWwBDAG8AbgBzAG8AbABlAF0AOgA6AE8AdQB0AHAAdQB0AEUAbgBjAG8AZABp"
                    "AG4AZwAgAD0AIABbAFMAeQBzAHQAZQBtAC4AVABlAHgAdAAuAEUAbgBjAG8AZABpAG4AZwBdADoA"
                    "OgBVAFQARgA4ACAAfQAgAGMAYQB0AGMAaAAgAHsAfQAKAGQAaQByAA0ACgBlAHgAaQB0ACAAJABM"
                    "AEEAUwBUAEUAWABJAFQAQwBPAEQARQA="},
        WindowsCase{"SeveralLinesWithChinese", "echo a\r\necho 中",
                    "\"powershell.exe\" -NoProfile -ExecutionPolicy Bypass -EncodedCommand "
                    "dAByAHkAIAB7ACAAWwBDAG8AbgBzAG8AbABlAF0AOgA6AE8AdQB0AHAAdQB0AEUAbgBjAG8AZABp"
                    "AG4AZwAgAD0AIABbAFMAeQBzAHQAZQBtAC4AVABlAHgAdAAuAEUAbgBjAG8AZABpAG4AZwBdADoA"
                    "OgBVAFQARgA4ACAAfQAgAGMAYQB0AGMAaAAgAHsAfQAKAGUAYwBoAG8AIABhAA0ACgBlAGMAaABv"
                    "ACAALU4KAGUAeABpAHQAIAAkAEwAQQBTAFQARQBYAEkAVABDAE8ARABFAA=="}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(WindowsCommandLine, ScriptAndTaskkill) {
  // The try block keeps a console that refuses the encoding from stopping the script. The last
  // line hands on the exit code of the last program the command ran.
  EXPECT_EQ(windows_powershell_script("x"),
            "try { [Console]::OutputEncoding = [System.Text.Encoding]::UTF8 } catch {}\nx\nexit "
            "$LASTEXITCODE");
  // /T takes the child processes along and /F ends them by force; the process id is passed as
  // decimal text.
  EXPECT_EQ(windows_taskkill_args(4242),
            (std::vector<std::string>{"taskkill", "/PID", "4242", "/T", "/F"}));
}

struct DecodeCase {
  const char* name;
  // Holds zero bytes in the UTF-16 rows, so those are built with an explicit length of 6; a plain
  // literal would end at the first zero. Some literals are split after a hex escape because a
  // following letter a would be read as one more hex digit.
  std::string bytes;
  std::string text;
};

class DecodeOutputLineTest : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeOutputLineTest, DecodesByTheFallbacks) {
  EXPECT_EQ(decode_output_line(GetParam().bytes), GetParam().text);
}

// Valid UTF-8 is returned untouched, byte order mark included. Otherwise a mark picks the encoding
// and is dropped, and without a mark the line is read as GBK. So E4 B8 AD 80 becomes the pairs E4
// B8 and AD 80, two characters, although its first three bytes alone are valid UTF-8.
INSTANTIATE_TEST_SUITE_P(
    Cases, DecodeOutputLineTest,
    ::testing::Values(DecodeCase{"Utf8AsItIs", "héllo\r\n", "héllo\r\n"},
                      DecodeCase{"Utf8ByteOrderMarkStays", "\xEF\xBB\xBFx\n", "\xEF\xBB\xBFx\n"},
                      DecodeCase{"Gbk", "\xD6\xD0\xCE\xC4\n", "中文\n"},
                      // One stray byte makes the whole line GBK, not UTF-8 with one replacement.
                      DecodeCase{"Utf8WithStrayByteIsGbk", "\xE4\xB8\xAD\x80", "涓瓈"},
                      DecodeCase{"Utf8MarkThenInvalid",
                                 "\xEF\xBB\xBF"
                                 "a\xFF",
                                 "a\xEF\xBF\xBD"},
                      DecodeCase{"Utf16LittleEndian",
                                 std::string("\xFF\xFE"
                                             "a\0b\0",
                                             6),
                                 "ab"},
                      DecodeCase{"Utf16BigEndian", std::string("\xFE\xFF\0a\0b", 6), "ab"},
                      DecodeCase{"MalformedGbk", "\x81", "\xEF\xBF\xBD"}),
    [](const auto& row) { return std::string(row.param.name); });

struct ResultCase {
  const char* name;
  std::string out;
  std::string err;
  int exit_code;
  std::string result;
};

class BashResultTest : public ::testing::TestWithParam<ResultCase> {};

TEST_P(BashResultTest, CombinesCutsAndTrims) {
  CappedText out;
  CappedText err;
  out.append(GetParam().out);
  err.append(GetParam().err);
  EXPECT_EQ(bash_result_text(out, err, GetParam().exit_code), GetParam().result);
}

// Follows the cut text directly and does not count towards the 30000 bytes.
const std::string kNote = "\n\n[... output truncated, showing first 30000 bytes ...]";

// The streams are joined first, then cut, then trimmed at the end, and the exit line is added
// last. In MarkerCountsTowardsTheCap 29995 bytes of stdout leave room for five more, which are the
// start of the marker, a line feed and [std. Whether there was output is decided before trimming,
// so blanks alone still give the short exit line and not the sentence for a silent command.
INSTANTIATE_TEST_SUITE_P(
    Cases, BashResultTest,
    ::testing::Values(
        ResultCase{"Nothing", "", "", 3, "[Command completed with exit code: 3]"},
        ResultCase{"StdoutOnly", "a\nb", "", 0, "a\nb\n[exit code: 0]"},
        ResultCase{"StderrAloneHasNoMarker", "", "oops\n", 1, "oops\n[exit code: 1]"},
        ResultCase{"Both", "out\n", "err\n", 2, "out\n\n[stderr] err\n[exit code: 2]"},
        ResultCase{"OnlyBlanksIsNotEmpty", " \n\t\n", "", 0, "\n[exit code: 0]"},
        ResultCase{"UnicodeWhiteSpaceTrimmed", "\u3000x\u00A0", "", 0, "x\n[exit code: 0]"},
        ResultCase{"Exactly30000", std::string(30000, 'a'), "", 0,
                   std::string(30000, 'a') + "\n[exit code: 0]"},
        ResultCase{"Over30000", std::string(30001, 'a'), "", 0,
                   std::string(30000, 'a') + kNote + "\n[exit code: 0]"},
        // "中" is three bytes; byte 30000 falls inside it, so the cut backs off to 29998.
        ResultCase{"CutBacksOffToACharacter", std::string(29998, 'a') + "中b", "", 0,
                   std::string(29998, 'a') + kNote + "\n[exit code: 0]"},
        ResultCase{"MarkerCountsTowardsTheCap", std::string(29995, 'a'), "0123456789", 0,
                   std::string(29995, 'a') + "\n[std" + kNote + "\n[exit code: 0]"}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(BashExitLine, IsTheLastLineOfAResultWithOutput) {
  // The line feed before the bracket belongs to the answer, so the answer can be taken off the end
  // of the result as a whole.
  EXPECT_EQ(bash_exit_line("a\nb\n[exit code: 0]"), "\n[exit code: 0]");
  EXPECT_EQ(bash_exit_line("oops\n[exit code: -2]"), "\n[exit code: -2]");
  EXPECT_EQ(bash_exit_line("x\n[exit code: 1]\n[exit code: 12]"), "\n[exit code: 12]");
  // The line must come after a line feed, hold at least one digit and end the text: a trailing
  // blank, a lone minus sign or a text that starts with the bracket gives an empty answer.
  for (std::string_view none :
       {"[Command completed with exit code: 3]", "x\n[exit code: ]", "x\n[exit code: 1x]",
        "x\n[exit code: 1] ", "x\n[exit code: -]", "[exit code: 1]", ""}) {
    EXPECT_EQ(bash_exit_line(none), "") << none;
  }
}

TEST(CappedText, MemoryStaysFlatPastTheCap) {
  CappedText out;
  std::string line(1000, 'x');
  for (int i = 0; i < 100000; ++i) out.append(line);  // 100 MB
  // The total counts the dropped bytes as well, while the head stops growing at kKeep. As the
  // result shows 30000 bytes, kKeep must not be smaller than that.
  EXPECT_EQ(out.total(), 100000000u);
  EXPECT_EQ(out.head().size(), CappedText::kKeep);
  CappedText err;
  std::string result = bash_result_text(out, err, 0);
  EXPECT_EQ(result, std::string(30000, 'x') + kNote + "\n[exit code: 0]");
}

}  // namespace
}  // namespace quenlow::services::tools
