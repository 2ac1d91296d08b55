// The controls the front end sends to a running loop: switch its model, change its permission
// mode, stop it; and the slots the run reads them from.
#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "services/permission/permission_mode.h"

namespace quenlow::services::agent {

struct SetModel {
  std::string model;
};

struct SetPermissionMode {
  permission::PermissionMode mode = permission::PermissionMode::kDefault;
};

struct Interrupt {};

using AgentControl = std::variant<SetModel, SetPermissionMode, Interrupt>;

// The controls sent since the run last looked, one slot per kind: of two controls of one kind
// only the later counts, while a model change and a mode change sent between two looks both
// take effect.
struct PendingControls {
  std::optional<std::string> model;
  std::optional<permission::PermissionMode> mode;
  bool interrupt = false;

  bool empty() const { return !model && !mode && !interrupt; }
};

// Shared by the run (which takes) and its registry entry (which sends). Any thread.
class ControlSlots {
 public:
  // Puts `control` in its kind's slot, replacing a value the run has not taken.
  void send(AgentControl control) {
    std::lock_guard lock(mutex_);
    if (auto* model = std::get_if<SetModel>(&control)) {
      pending_.model = std::move(model->model);
    } else if (auto* mode = std::get_if<SetPermissionMode>(&control)) {
      pending_.mode = mode->mode;
    } else {
      pending_.interrupt = true;
    }
  }

  // The controls sent since the last take; the slots are empty afterwards.
  PendingControls take() {
    std::lock_guard lock(mutex_);
    return std::exchange(pending_, {});
  }

 private:
  std::mutex mutex_;  // guards pending_
  PendingControls pending_;
};

}  // namespace quenlow::services::agent
