// The 106 commands the back end offers its pages: names, modes, parameters and bodies.
#pragma once

#include <span>

#include "app/command/command_table.h"

namespace quenlow::app {

// Every command, grouped by the subsystem that owns its body. A row whose body is nullptr
// belongs to a subsystem that is not built yet; its calls are refused after their arguments
// are checked.
std::span<const CommandSpec> catalogue();

}  // namespace quenlow::app
