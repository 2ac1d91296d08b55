/*
 * Forwards the terminal commands to the shared PtySessions, which finds each session by the id in
 * the arguments. Only creation needs the app, because a session reports back through the host
 * built from it.
 */
#include "commands/pty.h"

#include "core/command.h"
#include "services/pty/pty_sessions.h"

namespace quenlow::commands::pty {
namespace {

// Bundles what a session needs from the app: emitting events, spawning tasks, the shutdown token
// and the count of undelivered events. The lambdas hold the app by reference, so it must outlive
// every use of the host.
services::pty::PtyHost host_of(core::App& app) {
  return {[&app](std::string_view event, std::string_view payload) { app.emit(event, payload); },
          [&app](std::function<void()> task) { return app.spawn(std::move(task)); },
          app.shutdown_token(), [&app] { return app.host().undelivered_events(); }};
}

}  // namespace

void pty_create(core::App& app, services::pty::PtySessions& sessions, const PtyCreateArgs& args) {
  sessions.create_pty_session(host_of(app), args.id, args.cwd, args.cols, args.rows);
}

void pty_write(services::pty::PtySessions& sessions, const PtyWriteArgs& args) {
  sessions.write_pty(args.id, args.data);
}

void pty_resize(services::pty::PtySessions& sessions, const PtyResizeArgs& args) {
  sessions.resize_pty(args.id, args.cols, args.rows);
}

void pty_kill(services::pty::PtySessions& sessions, const PtyIdArgs& args) {
  sessions.kill_pty(args.id);
}

namespace {

constexpr core::CommandSpec kCommands[] = {
    core::command<&pty_create>("pty_create", core::kAsync),
    core::command<&pty_write>("pty_write", core::kAsync),
    core::command<&pty_resize>("pty_resize", core::kAsync),
    core::command<&pty_kill>("pty_kill", core::kAsync),
};

}  // namespace

std::span<const core::CommandSpec> command_table() {
  return kCommands;
}

}  // namespace quenlow::commands::pty
