// The payload of a scheduled task: what one unattended agent turn is asked to do. Read leniently:
// a member counts only when it has its JSON type, and nothing is required.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "support/json/value.h"

namespace quenlow::services::scheduler {

struct TaskPayload {
  std::string message;  // empty when absent or not a string
  std::optional<std::string> model;
  std::optional<std::string> work_dir;
  std::vector<std::string> context_files;
  std::vector<std::string> context_dirs;
};

// The payload members of `payload` (any JSON value; a non-object gives an empty payload).
TaskPayload read_task_payload(const json::Value& payload);

// The user text of a run: one line "@[file:…]" per context file, then "@[folder:…]" per context
// folder, then the message.
std::string run_text(const TaskPayload& payload);

}  // namespace quenlow::services::scheduler
