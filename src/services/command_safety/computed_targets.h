// Writes whose target is no literal: interpreter code writing to a path it computes (awk's
// `print > FILENAME`, `open(sys.argv[1], "w")`, `File.write(ARGV[0], …)`), judged by the files
// the call names. Internal to the module.
#pragma once

#include <span>
#include <string_view>
#include <vector>

#include "services/command_safety/command_check.h"
#include "services/command_safety/interpreter_code.h"

namespace quenlow::services::command_safety {

// The words an interpreter call names besides its code: the code's or script's own arguments
// (awk's files and NAME=VALUE assignments among them) and awk's `-v NAME=VALUE` assignments.
struct NamedWords {
  std::span<const ShellWord> arguments = {};
  std::vector<ShellWord> assignments = {};
};

// awk's `-v NAME=VALUE`, `-vNAME=VALUE` and `--assign[=]NAME=VALUE` in `args`.
std::vector<ShellWord> awk_assignments(std::span<const ShellWord> args);

// The files the computed path `target` (as `text`, the code, writes it) may be, each written
// with `reason`: the files it stands for (awk's FILENAME, ARGV[n], a variable given with -v;
// sys.argv[n], $ARGV[n], ARGV[n], $argv[n]), else any file the call names or path the code's
// literals spell (`p = "/etc/hosts"; open(p, "w")`).
Effects computed_write_effects(Language language, std::string_view target, const CodeText& text,
                               const NamedWords& words, EffectClass reason,
                               const CheckContext& context);

}  // namespace quenlow::services::command_safety
