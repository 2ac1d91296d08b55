// The reflection commands: a run started by hand and the reflection history.
#pragma once

#include <span>

#include "app/command/command_spec.h"
#include "commands/workspace_args.h"

namespace quenlow::commands::reflection {

// The area's rows.
std::span<const app::CommandSpec> command_table();

}  // namespace quenlow::commands::reflection
