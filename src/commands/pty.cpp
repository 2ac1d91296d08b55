#include "commands/pty.h"

#include "app/command/command.h"

namespace quenlow::commands::pty {

constexpr app::CommandSpec kCommands[] = {
    app::planned<void(app::App&, const PtyCreateArgs&)>("pty_create", app::kAsync),
    app::planned<void(const PtyWriteArgs&)>("pty_write", app::kAsync),
    app::planned<void(const PtyResizeArgs&)>("pty_resize", app::kAsync),
    app::planned<void(const PtyIdArgs&)>("pty_kill", app::kAsync),
};

std::span<const app::CommandSpec> command_table() {
  return kCommands;
}

}  // namespace quenlow::commands::pty
