// The controls the front end sends to a running loop: switch its model, change its permission
// mode, stop it.
#pragma once

#include <optional>
#include <string>
#include <variant>

#include "services/permission/permission_mode.h"

namespace quenlow::services::agent {

struct SetModel {
  std::string model;
};

struct SetPermissionMode {
  permission::PermissionMode mode = permission::PermissionMode::Default;
};

struct Interrupt {};

using AgentControl = std::variant<SetModel, SetPermissionMode, Interrupt>;

// What the control channel holds: nothing at first, then the latest control sent.
using ControlSlot = std::optional<AgentControl>;

}  // namespace quenlow::services::agent
