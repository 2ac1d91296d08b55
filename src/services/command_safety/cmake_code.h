// What CMake code does when cmake or ctest runs it: a project's CMakeLists.txt, an initial
// cache (`cmake -C`), a script (`cmake -P`, `ctest -S`) or a test file (CTestTestfile.cmake).
// Internal to the module.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include "services/command_safety/command_check.h"

namespace quenlow::services::command_safety {

// Where CMake code runs: the folder its relative paths start from (the current source folder)
// and the build folder; none where not known.
struct CMakeFolders {
  std::optional<std::filesystem::path> source;
  std::optional<std::filesystem::path> binary;
};

// What `text` does, read command by command with the variables it sets put in: the files its
// file() calls write, remove, move or change, the programs execute_process, custom commands and
// targets run (in their working folder), and the tests add_test registers; a file it includes
// that the line wrote is read too. Everything but a test counts as interpreter code; a test
// is judged as the command it runs. Deleting through file() destroys, as interpreter code does.
Effects cmake_code_effects(std::string_view text, const CMakeFolders& folders,
                           const CheckContext& context);

}  // namespace quenlow::services::command_safety
