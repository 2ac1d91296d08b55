#include "commands/executor.h"

#include <cstdint>

#include "core/command.h"

namespace quenlow::commands::executor {

constexpr core::CommandSpec kCommands[] = {
    core::planned<std::int32_t(core::App&, const ExecuteCommandStreamingArgs&)>(
        "execute_command_streaming", core::kAsync),
};

std::span<const core::CommandSpec> command_table() {
  return kCommands;
}

}  // namespace quenlow::commands::executor
