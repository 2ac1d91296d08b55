#include "commands/executor.h"

#include <cstdint>

#include "app/command/command.h"

namespace quenlow::commands::executor {

constexpr app::CommandSpec kCommands[] = {
    app::planned<std::int32_t(app::App&, const ExecuteCommandStreamingArgs&)>(
        "execute_command_streaming", app::kAsync),
};

std::span<const app::CommandSpec> command_table() {
  return kCommands;
}

}  // namespace quenlow::commands::executor
