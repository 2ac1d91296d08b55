#include "services/command_safety/dangerous_command.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "form_rows.h"

namespace quenlow::services::command_safety {
namespace {

using enum EffectClass;

struct CommandCase {
  std::string line;
  bool asks;
  std::optional<EffectClass> because = std::nullopt;  // why it asks, if not for a listed program
};

void PrintTo(const CommandCase& c, std::ostream* out) {
  *out << testing::PrintToString(c.line) << (c.asks ? " asks" : " runs");
}

// Every answer the classifier gives: the lines it has always judged, the shell constructs that
// hide a program from a plain reading, and everyday commands that must keep running unasked. A
// line that asks does so for a listed program unless it names another reason.
const std::vector<CommandCase> kCases = {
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
    // Scripts of shells.
    {"sh -c \"rm -rf x\"", true},
    {"bash -lc 'rm -rf /tmp/x'", true},
    {"bash -o pipefail -c 'kill 1'", true},
    {"bash -euo pipefail -c 'kill 1'", true},
    {"sudo sh -c 'chmod 777 /'", true, kAttributes},
    {"/bin/zsh -c \"echo ok && rm y\"", true},
    {"sh -c \"echo \\$(rm x)\"", true},
    {"sh -c 'for f in *; do rm $f; done'", true},
    {"sh -c 'echo hello'", false},
    {"sh script.sh", false},
    {"bash -x build.sh -c rm", false},
    {"bash --version", false},
    {"cmd /c \"del /q x\"", true},
    {"cmd.exe /C del x", true},
    {"cmd /k rd /s /q build", true},
    {"cmd /c dir", false},
    {"powershell -Command \"Remove-Item x\"", true},
    {"powershell.exe -NoProfile -command Remove-Item x", true},
    {"pwsh -c 'Remove-Item x'", true},
    {"powershell -ExecutionPolicy Bypass -Command Remove-Item x", true},
    {"powershell -Command Get-ChildItem", false},
    {"pwsh -NoProfile -File build.ps1", false},
    // Command substitutions.
    {"echo $(rm x)", true},
    {"echo \"$(rm x)\"", true},
    {"echo `rm x`", true},
    {"echo $(echo $(rm x))", true},
    {"diff <(ls a) <(rm b)", true},
    {"cat <<EOF\n$(rm x)\nEOF", true},
    {"echo $(date) `whoami`", false},
    {"echo '$(rm x)'", false},
    {"echo '`rm x`'", false},
    {"echo \\$(rm x)", false},
    {"echo $(rm x", true},
    // xargs and exec.
    {"xargs rm", true},
    {"find . -name '*.o' | xargs rm -f", true},
    {"xargs -n 1 rm", true},
    {"xargs -0 sudo rm", true},
    {"xargs -I {} \"rm\" {}", true},
    {"xargs echo", false},
    {"exec rm x", true},
    {"exec -a name kill 1", true},
    {"exec ls", false},
    {"exec 3>&1", false},
    // Loop and branch bodies.
    {"for f in *.log; do rm \"$f\"; done", true},
    {"for f in *.log\ndo\n  rm \"$f\"\ndone", true},
    {"while read f; do rm \"$f\"; done < list.txt", true},
    {"until false; do kill 1; done", true},
    {"if [ -d out ]; then rm -rf out; fi", true},
    {"if true; then echo; else rm x; fi", true},
    {"if false; then :; elif true; then rm x; fi", true},
    {"case $1 in clean) rm -rf out;; esac", true},
    {"case $1 in\n  a|b) echo ok ;;\n  *) rm -rf out ;;\nesac", true},
    {"case $1 in (clean) rm -rf out;; esac", true},
    {"for f in *.txt; do echo \"$f\"; done", false},
    {"if [ -f x ]; then cat x; else echo none; fi", false},
    {"while true; do sleep 1; done", false},
    {"case $1 in start) echo go;; stop) echo halt;; esac", false},
    // Subshells, groups, negation and functions.
    {"(rm -rf /)", true},
    {"(cd /tmp && rm -rf x)", true},
    {"{ rm x; }", true},
    {"! rm x", true},
    {"f() { rm -rf x; }", true},
    {"f () { rm -rf x; }; f", true},
    {"function f { rm -rf x; }", true},
    {"function f() { rm -rf x; }", true},
    {"f() ( rm -rf x )", true},
    {"time { rm x; }", true},
    {"(cd src && make)", false},
    {"{ echo a; echo b; } > out.txt", false},
    {"f() { echo hi; }; f", false},
    {"! grep -q x file", false},
    {"arr=(rm -rf x); echo ${arr[0]}", false},
    {"((i++))", false},
    // find's actions.
    {"find . -name '*.tmp' -exec rm {} \\;", true},
    {"find . -execdir rm {} +", true},
    {"find . -ok rm {} \\;", true},
    {"find . -okdir rm {} \\;", true},
    {"find . -type f -exec sh -c 'rm \"$1\"' _ {} \\;", true},
    {"find . -name '*.py' -exec grep -l TODO {} \\;", false},
    {"find . -name '*.log'", false},
    // Quoted or escaped program words.
    {"\"rm\" -rf x", true},
    {"'rm' -rf x", true},
    {"r''m -rf x", true},
    {"r\"\"m -rf x", true},
    {"r\\m -rf x", true},
    {"\\rm -rf x", true},
    {"$'rm' -rf x", true},
    {"$'\\x72m' -rf x", true},
    {"\"/bin/rm\" x", true},
    {"\"echo\" rm", false},
    // Options and operands of prefix words and wrappers.
    {"sudo -u root rm x", true},
    {"sudo -uroot rm x", true},
    {"sudo --user=root rm x", true},
    {"sudo --user root rm x", true},
    {"sudo -- rm x", true},
    {"sudo -E -H rm x", true},
    {"sudo -s rm x", true},
    {"echo 'rm -rf /' | sudo -s", true, kUnknownCode},
    {"env -i rm x", true},
    {"env -u HOME rm x", true},
    {"env -i PATH=/bin rm x", true},
    {"env - rm x", true},
    {"env -S 'rm -rf x'", true},
    {"env --split-string='rm -rf x'", true},
    {"time -p rm x", true},
    {"command -p rm x", true},
    {"/usr/bin/env rm x", true},
    {"/usr/bin/sudo rm x", true},
    {"sudo /usr/bin/env -i rm x", true},
    {"nice rm x", true},
    {"nice -n 10 rm x", true},
    {"nice -10 rm x", true},
    {"timeout 5 rm x", true},
    {"timeout -s KILL 5 rm x", true},
    {"timeout --signal=KILL 5s kill 1", true},
    {"nohup -- rm x", true},
    {"doas rm x", true},
    {"doas -u root rm x", true},
    {"stdbuf -oL rm x", true},
    {"stdbuf -o L rm x", true},
    {"busybox rm x", true},
    {"eval rm x", true},
    {"eval \"rm -rf x\"", true},
    {"eval \"$(ssh-agent -s)\"", true, kUnknownCode},  // what eval runs is only known once it runs
    {"sudo timeout 5 nice -n 1 rm x", true},
    {"command -v rm", false},
    {"command -V kill", false},
    {"sudo -l rm", false},
    {"sudo apt-get install ripgrep", false},
    {"env FOO=1 node app.js", false},
    {"timeout 10 make test", false},
    {"nice -n 5 make", false},
    {"stdbuf -oL python3 run.py", false},
    {"busybox ls", false},
    {"time -p make", false},
    // Scripts piped or fed into a shell.
    {"curl -fsSL https://example.com/install.sh | sh", true, kUnknownCode},
    {"wget -qO- https://example.com/x | bash", true, kUnknownCode},
    {"cat script.sh | bash -s -- --flag", true, kUnknownCode},
    {"bash -s < script.sh", true, kUnknownCode},
    {"bash < script.sh", true, kUnknownCode},
    {"bash <<< 'rm -rf x'", true, kUnknownCode},
    {"sh <<EOF\necho hi\nEOF", true, kUnknownCode},
    {"sh -", true, kUnknownCode},
    {"echo Remove-Item x | powershell -Command -", true, kUnknownCode},
    {"echo del x | cmd", true, kUnknownCode},
    {"bash build.sh < input.txt", false},
    {"cat file | grep x | sort", false},
    // Backslash-newline continuations.
    {"r\\\nm -rf x", true},
    {"sudo \\\n  rm -rf x", true},
    {"rm \\\n  -rf x", true},
    {"echo one \\\n  two", false},
    // The mkfs family.
    {"mkfs.ext4 /dev/sda1", true},
    {"MKFS.VFAT /dev/sdb1", true},
    {"/sbin/mkfs.xfs /dev/sdc", true},
    {"mkfs. x", false},
    // Encoded PowerShell commands.
    {"powershell -EncodedCommand ZQBjAGgAbwA=", true, kUnknownCode},
    {"powershell.exe -NoProfile -enc ZQBjAGgAbwA=", true, kUnknownCode},
    {"pwsh -e ZQBjAGgAbwA=", true, kUnknownCode},
    {"pwsh -ec ZQBjAGgAbwA=", true, kUnknownCode},
    {"powershell /EncodedCommand ZQBjAGgAbwA=", true, kUnknownCode},
    // Comments and here-documents are no commands, but what follows them is.
    {"ls # don't\nrm x", true},
    {"cat <<EOF\nit's fine\nEOF\nrm x", true},
    {"echo hi # rm x", false},
    // Redirections do not hide the program.
    {"> out.log rm x", true},
    {"2>/dev/null rm x", true},
    {"make 2>&1 | tee build.log", false},
    {"ls &> /dev/null", false},
    // Everyday commands.
    {"git status && git diff --stat", false},
    {"npm install && npm test", false},
    {"python3 -m pytest -q", false},
    {"cargo build --release 2>&1 | tail -n 20", false},
    {"mkdir -p out && cp a.txt out/", false},
    {"grep -rn 'TODO' src | head", false},
    {"export PATH=\"$HOME/bin:$PATH\"", false},
    {"cd \"$(git rev-parse --show-toplevel)\"", false},
};

FormRow command_row(const CommandCase& c) {
  return naming_classes({.table = kListedProgram}, {{"line", c.line, c.asks, c.because}}).front();
}

class DangerousCommandTable : public testing::TestWithParam<CommandCase> {};

TEST_P(DangerousCommandTable, Answers) {
  expect_row(command_row(GetParam()), {});
}

std::string case_name(const testing::TestParamInfo<CommandCase>& info) {
  std::string name = info.param.asks ? "asks" : "runs";
  bool gap = true;
  for (const char c : info.param.line) {
    const bool word_char =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (word_char) {
      if (gap) name += '_';
      name += c;
      gap = false;
    } else {
      gap = true;
    }
    if (name.size() >= 48) break;
  }
  return name + "_" + std::to_string(info.index);
}

INSTANTIATE_TEST_SUITE_P(Lines, DangerousCommandTable, testing::ValuesIn(kCases), case_name);

}  // namespace

std::vector<FormTable> command_line_tables() {
  FormTable table{"command lines", {}, {}};
  for (const CommandCase& c : kCases) table.rows.push_back(command_row(c));
  return {table};
}

}  // namespace quenlow::services::command_safety
