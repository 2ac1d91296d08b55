// Generic JSON values and the two written forms.
#pragma once

#include <nlohmann/json_fwd.hpp>

namespace quenlow::json {

// A generic value. Objects keep their members in byte order of the keys.
using Value = nlohmann::json;

enum class Style {
  kCompact,   // no white space between tokens
  kIndented,  // two spaces a level, ": " after a key, one member or element a line
};

}  // namespace quenlow::json
