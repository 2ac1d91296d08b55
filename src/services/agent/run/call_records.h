// What the tool turn and the experts' runs share about the records of a call's result: the
// lengths of its texts and the text of a call the gate refused.
#pragma once

#include <cstddef>
#include <string>

#include "services/permission/permission_mode.h"
#include "services/tools/registry.h"

namespace quenlow::services::agent {

inline constexpr std::size_t kEventResultChars = 500;    // in agent:tool_result
inline constexpr std::size_t kStoredResultChars = 2000;  // in the stored tool_use part

// The text the model gets for a call the gate refused, with the mode's name and the command the
// call names (its first 120 bytes).
std::string refusal_text(permission::PermissionMode mode, const tools::TypedCall& call);

}  // namespace quenlow::services::agent
