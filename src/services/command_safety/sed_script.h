// A sed script read far enough to find what it does besides editing its input: the files its
// `w` commands and `s///w` flags write, and whether an `e` command or `s///e` flag runs a shell.
// Internal to the module.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quenlow::services::command_safety {

struct SedEffects {
  std::vector<std::string> written_files;
  bool runs_commands = false;
};

// Never fails: a script it cannot follow to its end gives what was found up to there. Pure.
SedEffects read_sed_script(std::string_view script);

}  // namespace quenlow::services::command_safety
