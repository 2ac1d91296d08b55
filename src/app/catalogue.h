// The 106 commands the back end offers its pages: the rows of every command area.
#pragma once

#include <span>

#include "core/command_spec.h"

namespace quenlow::app {

// Every command, grouped by the subsystem that owns its body; each area of src/commands owns
// its rows. A row that is not built belongs to a subsystem that is not built yet; its calls are
// refused after their states and arguments are checked. Any thread.
std::span<const core::CommandSpec> catalogue();

}  // namespace quenlow::app
