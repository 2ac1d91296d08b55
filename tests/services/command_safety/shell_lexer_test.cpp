#include "services/command_safety/shell_lexer.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace quenlow::services::command_safety {
namespace {

std::vector<std::vector<std::string>> command_values(std::string_view line) {
  std::vector<std::vector<std::string>> out;
  for (const ShellCommand& command : scan_shell_line(line).commands) {
    auto& words = out.emplace_back();
    for (const ShellWord& word : command.words) words.push_back(word.value);
  }
  return out;
}

TEST(ShellLexerTest, CutsCommandsAtOperatorsAndDropsRedirections) {
  using Commands = std::vector<std::vector<std::string>>;
  EXPECT_EQ(
      command_values("a 'b c' \"d\\\"e\" f\\ g|h&&i||j;k&l|&m\nn"),
      (Commands{{"a", "b c", "d\"e", "f g"}, {"h"}, {"i"}, {"j"}, {"k"}, {"l"}, {"m"}, {"n"}}));
  EXPECT_EQ(command_values("2>&1 x <in >>out {fd}<&- y 3<> z &>/dev/null"), (Commands{{"x", "y"}}));
  EXPECT_EQ(command_values("(a; b) && { c; }"), (Commands{{"a"}, {"b"}, {"{", "c"}, {"}"}}));
  EXPECT_EQ(command_values("case $x in p) a;; (q) b;; esac"),
            (Commands{{"a"}, {"q"}, {"b"}, {"esac"}}));
  EXPECT_EQ(command_values("f() { a; }"), (Commands{{"{", "a"}, {"}"}}));
  EXPECT_EQ(command_values("x=(a b) c=$'\\t'd e"), (Commands{{"x=(a b)", "c=\td", "e"}}));
  EXPECT_EQ(command_values("a \\\n b # c ; d\ne"), (Commands{{"a", "b"}, {"e"}}));
  EXPECT_EQ(command_values("cat <<-END x\n\tbody ; rm\n\tEND\ny"), (Commands{{"cat", "x"}, {"y"}}));
  EXPECT_EQ(command_values("echo 'open ; rm"), (Commands{{"echo", "open ; rm"}}));
}

TEST(ShellLexerTest, CollectsTheScriptsOfSubstitutions) {
  EXPECT_EQ(scan_shell_line("a $(b) \"`c`\" '$(d)' <(e) >(f) ${g:-$(h)}").substitutions,
            (std::vector<std::string>{"b", "c", "e", "f", "h"}));
  EXPECT_EQ(scan_shell_line("cat <<X\n$(p) `q`\nX\ncat <<'Y'\n$(r)\nY").substitutions,
            (std::vector<std::string>{"p", "q"}));
}

}  // namespace
}  // namespace quenlow::services::command_safety
