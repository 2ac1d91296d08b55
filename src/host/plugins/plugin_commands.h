// The plugin commands the program's hosts answer, one row each: the router dispatches on them
// and the program's contract lists them for the page.
#pragma once

#include <span>

#include "host/plugins/plugin_command.h"

namespace quenlow::host::plugins {

// Every plugin command a host knows, built or planned. Any thread.
std::span<const PluginCommandSpec> plugin_commands();

}  // namespace quenlow::host::plugins
