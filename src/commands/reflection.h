// The reflection commands: a run started by hand and the reflection history.
#pragma once

#include <span>

#include "commands/workspace_args.h"
#include "core/command_spec.h"

namespace quenlow::commands::reflection {

// The area's rows.
std::span<const core::CommandSpec> command_table();

}  // namespace quenlow::commands::reflection
