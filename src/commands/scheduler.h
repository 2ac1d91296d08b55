// The scheduled-task commands.
#pragma once

#include <nlohmann/json.hpp>
#include <span>
#include <string>

#include "core/command_spec.h"
#include "support/json/record.h"
#include "support/json/value.h"

namespace quenlow::commands::scheduler {

// `schedule` and `payload` are judged by the body, null included.
struct CreateScheduledTaskArgs {
  std::string name;
  json::Value schedule;
  json::Value payload;

  static constexpr auto json_record() {
    return json::record("CreateScheduledTaskArgs",
                        json::field("name", &CreateScheduledTaskArgs::name),
                        json::field("schedule", &CreateScheduledTaskArgs::schedule),
                        json::field("payload", &CreateScheduledTaskArgs::payload));
  }
};

struct UpdateScheduledTaskArgs {
  std::string id;
  std::string name;
  json::Value schedule;
  json::Value payload;

  static constexpr auto json_record() {
    return json::record("UpdateScheduledTaskArgs", json::field("id", &UpdateScheduledTaskArgs::id),
                        json::field("name", &UpdateScheduledTaskArgs::name),
                        json::field("schedule", &UpdateScheduledTaskArgs::schedule),
                        json::field("payload", &UpdateScheduledTaskArgs::payload));
  }
};

struct ToggleScheduledTaskArgs {
  std::string id;
  bool enabled = false;

  static constexpr auto json_record() {
    return json::record("ToggleScheduledTaskArgs", json::field("id", &ToggleScheduledTaskArgs::id),
                        json::field("enabled", &ToggleScheduledTaskArgs::enabled));
  }
};

struct ScheduledTaskIdArgs {
  std::string id;

  static constexpr auto json_record() {
    return json::record("ScheduledTaskIdArgs", json::field("id", &ScheduledTaskIdArgs::id));
  }
};

// The area's rows.
std::span<const core::CommandSpec> command_table();

}  // namespace quenlow::commands::scheduler
