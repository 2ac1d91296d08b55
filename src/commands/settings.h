// The key-value settings commands.
#pragma once

#include <string>

namespace quenlow::app {
class Invocation;
}

namespace quenlow::commands::settings {

// The stored value of `key` as a JSON string, null when it is not stored.
std::string get_setting(app::Invocation& invocation);
// Stores `value` under `key` (any key); null.
std::string set_setting(app::Invocation& invocation);

}  // namespace quenlow::commands::settings
