#include "app/catalogue.h"

#include <vector>

#include "commands/agent.h"
#include "commands/agents.h"
#include "commands/auth.h"
#include "commands/chat.h"
#include "commands/device.h"
#include "commands/executor.h"
#include "commands/file_ops.h"
#include "commands/knowledge.h"
#include "commands/mcp.h"
#include "commands/md_editor.h"
#include "commands/memory.h"
#include "commands/pty.h"
#include "commands/reflection.h"
#include "commands/scheduler.h"
#include "commands/search.h"
#include "commands/session.h"
#include "commands/settings.h"
#include "commands/skills.h"

namespace quenlow::app {

namespace {

// The area tables, in the order of the subsystems that own them.
using Table = std::span<const core::CommandSpec> (*)();
constexpr Table kAreas[] = {
    // Shell.
    &commands::device::command_table,
    &commands::auth::command_table,
    // Chats and sessions.
    &commands::chat::command_table,
    &commands::settings::command_table,
    &commands::agent::command_table,
    &commands::session::command_table,
    // Web research.
    &commands::search::command_table,
    // Knowledge and reflection.
    &commands::reflection::command_table,
    &commands::knowledge::command_table,
    // Agents, awareness memory and workspaces.
    &commands::agents::command_table,
    &commands::memory::command_table,
    // Scheduler.
    &commands::scheduler::command_table,
    // MCP servers and skills.
    &commands::skills::command_table,
    &commands::mcp::command_table,
    // Terminal, command execution, files and editor windows.
    &commands::md_editor::command_table,
    &commands::file_ops::command_table,
    &commands::executor::command_table,
    &commands::pty::command_table,
};

std::vector<core::CommandSpec> join_areas() {
  std::vector<core::CommandSpec> all;
  for (Table table : kAreas) {
    auto rows = table();
    all.insert(all.end(), rows.begin(), rows.end());
  }
  return all;
}

}  // namespace

std::span<const core::CommandSpec> catalogue() {
  static const std::vector<core::CommandSpec> kCommands = join_areas();
  return kCommands;
}

}  // namespace quenlow::app
