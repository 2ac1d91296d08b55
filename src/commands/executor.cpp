/*
 * Connects the streaming command call to the executor service, adding the app's event emitter and
 * shutdown token to the caller's request.
 */
#include "commands/executor.h"

#include <cstdint>

#include "core/command.h"
#include "services/executor/command_run.h"

namespace quenlow::commands::executor {

std::int32_t execute_command_streaming(core::App& app, const ExecuteCommandStreamingArgs& args) {
  // Filled by position, so the order must match CommandRequest. An absent folder or time-out is
  // passed on as absent, not replaced here.
  services::executor::CommandRequest request{args.session_id, args.command, args.cwd,
                                             args.timeout_secs};
  return services::executor::execute_command_streaming(request, app.emitter(),
                                                       &app.shutdown_token());
}

namespace {

constexpr core::CommandSpec kCommands[] = {
    core::command<&execute_command_streaming>("execute_command_streaming", core::kAsync),
};

}  // namespace

std::span<const core::CommandSpec> command_table() {
  return kCommands;
}

}  // namespace quenlow::commands::executor
