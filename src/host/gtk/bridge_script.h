// The page bridge glue (bridge.js), embedded by the build: a function expression that takes
// the window's configuration.
#pragma once

#include <string_view>

namespace quenlow::host::gtk {

std::string_view bridge_script();

}  // namespace quenlow::host::gtk
