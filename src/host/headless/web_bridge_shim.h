// The page shim of the browser bridge (web_bridge_shim.js), built into the program.
#pragma once

#include <string_view>

namespace quenlow::host::headless {

// The shim's source text, as served at /__quenlow/bridge.js.
std::string_view bridge_shim_script();

}  // namespace quenlow::host::headless
