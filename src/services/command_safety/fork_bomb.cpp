// Functions that call themselves: the shape of a fork bomb (`:(){ :|:& };:`), rare enough in a
// command line to be put to the user whenever it appears.
#include <algorithm>
#include <span>
#include <string>

#include "services/command_safety/command_check.h"

namespace quenlow::services::command_safety {
namespace {

// True when the "{" group that opens at word `skip` of command `first` runs `name`.
bool body_calls(const ShellScan& scan, std::size_t first, std::size_t skip, std::string_view name) {
  int depth = 0;
  for (std::size_t c = first; c < scan.commands.size(); ++c) {
    const std::vector<ShellWord>& all = scan.commands[c].words;
    const std::span<const ShellWord> words =
        std::span(all).subspan(c == first ? std::min(skip, all.size()) : 0);
    bool program_found = false;
    for (const ShellWord& word : words) {
      if (word.raw == "{") {
        ++depth;
        continue;
      }
      if (word.raw == "}") {
        if (--depth <= 0) return false;
        continue;
      }
      if (!program_found && depth > 0) {
        if (word.value == name) return true;
        program_found = true;
      }
    }
    if (depth <= 0) return false;
  }
  return false;
}

}  // namespace

bool defines_recursive_function(const ShellScan& scan) {
  for (const FunctionDefinition& function : scan.functions) {
    if (body_calls(scan, function.body, 0, function.name)) return true;
  }
  // `function NAME { … }`: the definition is a command of its own words.
  for (std::size_t c = 0; c < scan.commands.size(); ++c) {
    const std::vector<ShellWord>& words = scan.commands[c].words;
    if (words.size() < 3 || words[0].raw != "function" || words[2].raw != "{") continue;
    if (body_calls(scan, c, 2, words[1].value)) return true;
  }
  return false;
}

}  // namespace quenlow::services::command_safety
