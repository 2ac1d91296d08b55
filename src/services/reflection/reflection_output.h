// Reading the reflection model's answer. Pure; any thread.
#pragma once

#include <optional>
#include <string_view>

#include "records/reflection.h"

namespace quenlow::services::reflection {

// The answer without white space around it, one leading "```json" or "```", every trailing
// backtick, repaired to JSON (prose becomes "{}", an answer cut off is closed), read as a
// ReflectionOutput object or [memory, profile] array. None when it does not read as one.
std::optional<records::ReflectionOutput> parse_reflection_output(std::string_view text);

}  // namespace quenlow::services::reflection
