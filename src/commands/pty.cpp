#include "commands/pty.h"

#include "core/command.h"

namespace quenlow::commands::pty {

constexpr core::CommandSpec kCommands[] = {
    core::planned<void(core::App&, const PtyCreateArgs&)>("pty_create", core::kAsync),
    core::planned<void(const PtyWriteArgs&)>("pty_write", core::kAsync),
    core::planned<void(const PtyResizeArgs&)>("pty_resize", core::kAsync),
    core::planned<void(const PtyIdArgs&)>("pty_kill", core::kAsync),
};

std::span<const core::CommandSpec> command_table() {
  return kCommands;
}

}  // namespace quenlow::commands::pty
