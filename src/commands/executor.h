// The streamed command run.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "core/command_spec.h"
#include "support/json/record.h"

namespace quenlow::commands::executor {

// Without `timeoutSecs` the run may take 300 seconds.
struct ExecuteCommandStreamingArgs {
  std::string session_id;
  std::string command;
  std::optional<std::string> cwd;
  std::optional<std::uint64_t> timeout_secs;

  static constexpr auto json_record() {
    return json::record("ExecuteCommandStreamingArgs",
                        json::field("sessionId", &ExecuteCommandStreamingArgs::session_id),
                        json::field("command", &ExecuteCommandStreamingArgs::command),
                        json::field("cwd", &ExecuteCommandStreamingArgs::cwd),
                        json::field("timeoutSecs", &ExecuteCommandStreamingArgs::timeout_secs));
  }
};

// The area's rows.
std::span<const core::CommandSpec> command_table();

}  // namespace quenlow::commands::executor
