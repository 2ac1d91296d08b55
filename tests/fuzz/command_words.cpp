// The dangerous-command check and its readings of a command line (the segment and word splitter,
// the POSIX shell lexer) and of the code and scripts it hands on (interpreter code, sed
// scripts): any line is judged, every position they report lies inside it, and nothing they
// hand back is empty where they promise it is not.
#include "services/command_safety/command_words.h"

#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_check.h"
#include "services/command_safety/dangerous_command.h"
#include "services/command_safety/interpreter_code.h"
#include "services/command_safety/sed_script.h"
#include "services/command_safety/shell_lexer.h"

using namespace quenlow;
namespace safety = services::command_safety;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view line = fuzz::as_text(data, size);
  safety::is_dangerous_command(line);

  for (const std::string& segment : safety::split_segments(line)) {
    fuzz::check(!segment.empty(), "a segment is not empty");
    for (const std::string& word : safety::split_words(segment)) {
      fuzz::check(!word.empty(), "a word is not empty");
      for (auto rules : {safety::QuoteRules::kPosix, safety::QuoteRules::kCmd,
                         safety::QuoteRules::kPowerShell}) {
        fuzz::check(safety::unquote(word, rules).size() <= word.size(), "unquoting only removes");
      }
    }
  }
  safety::command_substitutions(line);
  for (std::size_t i = 0; i <= line.size(); i += 1 + line.size() / 8) {
    fuzz::check(safety::substitution_end(line, i) <= line.size(), "a substitution ends inside");
    fuzz::check(safety::backtick_end(line, i) <= line.size(), "a backtick ends inside");
  }
  const safety::ShellScan scan = safety::scan_shell_line(line);
  for (const auto& command : scan.commands) {
    fuzz::check(!command.words.empty() || !command.redirections.empty(),
                "a simple command has a word or a redirection");
  }
  using safety::Language;
  for (const Language language :
       {Language::kPython, Language::kPerl, Language::kRuby, Language::kNode, Language::kPhp,
        Language::kLua, Language::kR, Language::kExpect, Language::kAwk, Language::kVim,
        Language::kEmacs}) {
    const safety::CodeText code = safety::read_code(language, line);
    for (const auto& [offset, literal] : code.literals) {
      fuzz::check(code.skeleton.substr(offset, 2) == "\"\"", "an emptied literal stands as \"\"");
      fuzz::check(literal.size() <= line.size(), "a literal's text comes from the code");
    }
  }
  for (const std::string& file : safety::read_sed_script(line).written_files) {
    fuzz::check(file.size() <= line.size(), "a written file is named in the script");
  }
  return 0;
}
