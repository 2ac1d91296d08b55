// The commands interpreter code starts that it shows whole: a program-starting call whose
// command is one string literal or literals alone (`subprocess.run(['git', 'status'])`,
// `execFileSync('ls', ['-la'])`, `system("make")`), and backticks of a literal text. Internal
// to the module.
#pragma once

#include <string>
#include <vector>

#include "services/command_safety/interpreter_code.h"

namespace quenlow::services::command_safety {

struct StartedCommands {
  // The skeleton without those calls (and without `import subprocess` once nothing else of the
  // module is left), so that what is left is judged as written.
  std::string skeleton;
  // Each command as the shell line it runs.
  std::vector<std::string> lines;
};

StartedCommands take_started_commands(Language language, const CodeText& text);

}  // namespace quenlow::services::command_safety
