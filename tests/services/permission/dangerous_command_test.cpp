/*
 * Pins down which command lines count as dangerous and how the helpers cut them up. Tables pair a
 * line with its expected verdict and pass it to is_dangerous_command, and the last test calls the
 * splitting, substitution and unquoting functions alone. The verdict rests on the program word of
 * each command, found after assignments and prefix words such as sudo, and on commands nested in
 * shells, substitutions, xargs and exec.
 */
#include "services/permission/dangerous_command.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "services/permission/command_words.h"

namespace quenlow::services::permission {
namespace {

TEST(DangerousCommandTest, ClassifiesCommandLines) {
  // The position of a name decides, not its presence: "FOO=1 BAR=2 sudo rm x" skips two
  // assignments and a prefix to reach rm, while "echo rm" stops at echo. For suffixes,
  // "rm.cmd.exe" loses .exe and then .cmd, but "rm.exe.cmd" ends as "rm.exe" and matches nothing.
  const std::vector<std::pair<std::string, bool>> cases = {
      // Nothing to run.
      {"", false},
      {"  \t \u3000", false},
      {"sudo", false},
      {"FOO=1", false},
      {"FOO=1 sudo env", false},
      // Destructive programs, with their options.
      {"rm -rf build", true},
      {"del /q file.txt", true},
      {"Remove-Item -Recurse C:\\tmp\\x", true},
      {"kill -9 1234", true},
      {"taskkill /F /IM app.exe", true},
      {"reg delete HKCU\\Software\\X /f", true},
      {"sc stop spooler", true},
      {"systemctl stop nginx", true},
      // Any segment counts.
      {"make && rm -rf out", true},
      {"ps aux | kill 12", true},
      {"mkdir a;rmdir a", true},
      {"cat a.txt\nrm b.txt", true},
      {"ls || shred x", true},
      // Quotes and backslashes keep separators from splitting.
      {"echo 'a; rm b'", false},
      {"echo \"a && rm b\"", false},
      {"echo a \\; rm b", false},
      {"echo 'unclosed ; rm b", false},
      // Assignments and prefix words are skipped.
      {"FOO=1 BAR=2 sudo rm x", true},
      {"time rm x", true},
      {"TIME rm x", true},
      {"nohup rm x &", true},
      {"command rm x", true},
      {"env rm x", true},
      {"builtin kill 1", true},
      {"1X=2 rm x", false},  // not an assignment: "1X=2" is the program
      // The program's file name, any ASCII case, .exe and .cmd removed.
      {"C:\\Windows\\System32\\shutdown.exe /s /t 0", true},
      {"/bin/RM x", true},
      {"./rm x", true},
      {"rm.cmd x", true},
      {"rm.exe.exe x", true},
      {"rm.cmd.exe x", true},
      {"rm.exe.cmd x", false},  // ".exe" is removed before ".cmd", never after
      {"DD if=/dev/zero of=/dev/sda", true},
      {"rm.EXE x", false},
      {"/usr/bin/ x", false},
      // Only the program word counts.
      {"echo rm", false},
      {"npm run build", false},
      {"git rm file", false},
      {"rmx file", false},
      {"ls -la", false},
  };
  // The line is streamed because all rows fail at the same source line.
  for (const auto& [line, dangerous] : cases) {
    EXPECT_EQ(is_dangerous_command(line), dangerous) << line;
  }
}

TEST(DangerousCommandTest, LooksIntoShellScriptsSubstitutionsXargsAndExec) {
  // What counts as nested code decides these rows. In "bash -x build.sh -c rm" the options end at
  // the script's name, so -c belongs to build.sh. Double quotes leave $(...) active and single
  // quotes do not. A substitution that is never closed is still read, so "echo $(rm x" is true.
  const std::vector<std::pair<std::string, bool>> cases = {
      {"sh -c \"rm -rf x\"", true},
      {"bash -lc 'rm -rf /tmp/x'", true},
      {"bash -o pipefail -c 'kill 1'", true},
      {"sudo sh -c 'chmod 777 /'", true},
      {"/bin/zsh -c \"echo ok && rm y\"", true},
      {"sh -c \"echo \\$(rm x)\"", true},
      {"sh -c 'echo hello'", false},
      {"sh script.sh", false},
      {"bash -x build.sh -c rm", false},
      {"cmd /c \"del /q x\"", true},
      {"cmd.exe /C del x", true},
      {"cmd /k rd /s /q build", true},
      {"cmd /c dir", false},
      {"powershell -Command \"Remove-Item x\"", true},
      {"powershell.exe -NoProfile -command Remove-Item x", true},
      {"pwsh -c 'Remove-Item x'", true},
      {"powershell -Command Get-ChildItem", false},
      {"echo $(rm x)", true},
      {"echo \"$(rm x)\"", true},
      {"echo `rm x`", true},
      {"echo $(echo $(rm x))", true},
      {"echo $(date) `whoami`", false},
      {"echo '$(rm x)'", false},
      {"echo '`rm x`'", false},
      {"echo \\$(rm x)", false},
      {"echo $(rm x", true},
      {"xargs rm", true},
      {"find . -name '*.o' | xargs rm -f", true},
      {"xargs -n 1 rm", true},
      {"xargs -0 sudo rm", true},
      {"xargs echo", false},
      {"exec rm x", true},
      {"exec -a name kill 1", true},
      {"exec ls", false},
  };
  for (const auto& [line, dangerous] : cases) {
    EXPECT_EQ(is_dangerous_command(line), dangerous) << line;
  }
}

TEST(DangerousCommandTest, NestingDeeperThanTheLimitAsks) {
  std::string line = "ls";
  // Two passes give "echo $(echo $(ls))". The innermost command is harmless, so true at twenty
  // levels comes from depth alone, and three levels show that nesting as such is allowed.
  for (int i = 0; i < 20; ++i) line = "echo $(" + line + ")";
  EXPECT_TRUE(is_dangerous_command(line));
  std::string shallow = "ls";
  for (int i = 0; i < 3; ++i) shallow = "echo $(" + shallow + ")";
  EXPECT_FALSE(is_dangerous_command(shallow));
}

TEST(CommandWordsTest, SegmentsWordsSubstitutionsAndUnquoting) {
  // Neighbouring separators, as in "\n\r", leave no empty segment, and outer blanks are trimmed.
  EXPECT_EQ(split_segments(" a && b ;c|d\n\re "),
            (std::vector<std::string>{"a", "b", "c", "d", "e"}));
  // Quotes and backslashes stay in the result; removing them is left to unquote.
  EXPECT_EQ(split_segments("x \"y;z\" 'p|q' r\\&s"),
            (std::vector<std::string>{"x \"y;z\" 'p|q' r\\&s"}));
  EXPECT_EQ(split_words("  a\t\"b c\"  'd e'f\u3000g "),
            (std::vector<std::string>{"a", "\"b c\"", "'d e'f", "g"}));
  // Unlike split_segments, split_words gives the backslash no meaning, so an escaped blank still
  // parts the words.
  EXPECT_EQ(split_words("a\\ b"), (std::vector<std::string>{"a\\", "b"}));
  // Inner brackets are balanced, so "b (c) d" does not end at the first ")". Single quotes hide f
  // and the backslash hides h.
  EXPECT_EQ(command_substitutions("a $(b (c) d) \"$(e)\" '$(f)' `g` \\$(h)"),
            (std::vector<std::string>{"b (c) d", "e", "g"}));
  // Within double quotes the backslash is dropped before a quote but kept before x; outside quotes
  // it is dropped and the blank after it stays in the word.
  EXPECT_EQ(unquote("\"a \\\"b\\\" \\x\"'c d'\\ e", QuoteRules::kPosix), "a \"b\" \\xc d e");
  // Here single quotes are ordinary characters and backslashes stay, which keeps Windows paths
  // whole.
  EXPECT_EQ(unquote("\"C:\\dir\\rm.exe\" 'x'", QuoteRules::kCmd), "C:\\dir\\rm.exe 'x'");
  EXPECT_EQ(unquote("'Remove-Item' \"C:\\x\"", QuoteRules::kPowerShell), "Remove-Item C:\\x");
}

}  // namespace
}  // namespace quenlow::services::permission
