#include "commands/agent.h"

#include <fmt/format.h>

#include <string>
#include <string_view>

#include "core/arguments.h"
#include "core/command.h"
#include "db/pool.h"
#include "services/agent/run/agent_state.h"
#include "services/agent/run/running_loops.h"
#include "services/permission/permission_mode.h"
#include "services/permission/permission_responders.h"
#include "services/permission/permission_store.h"

namespace quenlow::commands::agent {
namespace {

using services::agent::AgentControl;
using services::permission::PermissionResponders;

// The chat of a call that starts an agent run; its other arguments are the body's to read.
struct RunChat {
  std::string chat_id;
  static constexpr auto json_record() {
    return json::record("RunChat", json::field("chatId", &RunChat::chat_id));
  }
};

void control(core::App& app, const std::string& chat_id, AgentControl value) {
  const auto loops = app.state<services::agent::RunningLoops>();
  if (!loops) throw core::RefusedCall("No running agent for chat: " + chat_id);
  if (auto error = services::agent::send_agent_control(*loops, chat_id, std::move(value))) {
    throw core::RefusedCall(*error);
  }
}

// Stores the answer, then hands it to the question waiting under `tool_use_id`. A question about
// another chat or tool is refused before anything is stored.
void answer_question(core::App& app, const db::Pool& pool, const std::string& chat_id,
                     const std::string& tool_name, const std::string& tool_use_id,
                     std::string_view decision, bool always_allow, bool yes) {
  const auto responders = app.state<PermissionResponders>();
  if (responders) {
    if (auto subject = responders->subject(tool_use_id);
        subject && (subject->chat_id != chat_id || subject->tool_name != tool_name)) {
      throw core::RefusedCall(
          fmt::format("Permission request {} asks about {} in chat {}, not {} in chat {}",
                      tool_use_id, subject->tool_name, subject->chat_id, tool_name, chat_id));
    }
  }
  services::permission::record_tool_permission(pool, chat_id, tool_name, decision, always_allow);
  if (!responders) return;
  if (auto pending = responders->take(tool_use_id)) pending->responder.send(yes);
}

}  // namespace

// The controls of a running loop run on the delivering thread: they only cancel a token and
// fill a slot, and must never wait behind other work in the pool's queue.
constexpr core::CommandSpec kCommands[] = {
    core::command<&approve_tool>("approve_tool", core::kAsync),
    core::command<&deny_tool>("deny_tool", core::kAsync),
    core::command<&set_permission_mode>("set_permission_mode", core::kSync),
    core::command<&set_agent_model>("set_agent_model", core::kSync),
    core::command<&interrupt_agent>("interrupt_agent", core::kSync),
    core::accepted_with(core::command<&run_agent_stream>("run_agent_stream", core::kAsync),
                        &announce_run),
    core::accepted_with(core::command<&send_message>("send_message", core::kAsync), &announce_run),
};

void approve_tool(core::App& app, db::Pool& pool, const ApproveToolArgs& args) {
  answer_question(app, pool, args.chat_id, args.tool_name, args.tool_use_id, "allow",
                  args.always_allow.value_or(false), true);
}

void deny_tool(core::App& app, db::Pool& pool, const DenyToolArgs& args) {
  answer_question(app, pool, args.chat_id, args.tool_name, args.tool_use_id, "deny", false, false);
}

void set_permission_mode(core::App& app, const SetPermissionModeArgs& args) {
  control(
      app, args.chat_id,
      services::agent::SetPermissionMode{services::permission::parse_permission_mode(args.mode)});
}

void set_agent_model(core::App& app, const SetAgentModelArgs& args) {
  control(app, args.chat_id, services::agent::SetModel{args.model});
}

void interrupt_agent(core::App& app, const InterruptAgentArgs& args) {
  control(app, args.chat_id, services::agent::Interrupt{});
}

std::shared_ptr<void> announce_run(core::App& app, const json::Value* args) {
  const auto loops = app.state<services::agent::RunningLoops>();
  if (!loops) return nullptr;
  try {
    return loops->announce(core::read_arguments<RunChat>("", args).chat_id);
  } catch (const core::RefusedCall&) {
    return nullptr;  // the body refuses these arguments itself; no run starts
  }
}

std::span<const core::CommandSpec> command_table() {
  return kCommands;
}

}  // namespace quenlow::commands::agent
