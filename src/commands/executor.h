// The streamed command run.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "core/command_spec.h"
#include "support/json/record.h"

namespace quenlow::core {
class App;
}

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

// Runs the command line, its output lines as "executor:output" events, and answers the exit
// code (-2 after the time-out).
std::int32_t execute_command_streaming(core::App& app, const ExecuteCommandStreamingArgs& args);

// The area's rows.
std::span<const core::CommandSpec> command_table();

}  // namespace quenlow::commands::executor
