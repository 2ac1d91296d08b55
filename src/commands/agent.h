// The commands of a chat's agent run: sending, running, interrupting, the run's model and
// permission mode, and the answers to permission questions.
#pragma once

#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/app.h"
#include "core/command_spec.h"
#include "db/pool.h"
#include "records/options.h"
#include "support/json/record.h"
#include "support/json/value.h"

namespace quenlow::db {
class Pool;
}

namespace quenlow::commands::agent {

struct ApproveToolArgs {
  std::string chat_id;
  std::string tool_name;
  std::string tool_use_id;
  std::optional<bool> always_allow;

  static constexpr auto json_record() {
    return json::record("ApproveToolArgs", json::field("chatId", &ApproveToolArgs::chat_id),
                        json::field("toolName", &ApproveToolArgs::tool_name),
                        json::field("toolUseId", &ApproveToolArgs::tool_use_id),
                        json::field("alwaysAllow", &ApproveToolArgs::always_allow));
  }
};

// `reason` is accepted and not used.
struct DenyToolArgs {
  std::string chat_id;
  std::string tool_name;
  std::string tool_use_id;
  std::optional<std::string> reason;

  static constexpr auto json_record() {
    return json::record("DenyToolArgs", json::field("chatId", &DenyToolArgs::chat_id),
                        json::field("toolName", &DenyToolArgs::tool_name),
                        json::field("toolUseId", &DenyToolArgs::tool_use_id),
                        json::field("reason", &DenyToolArgs::reason));
  }
};

struct SetPermissionModeArgs {
  std::string chat_id;
  std::string mode;

  static constexpr auto json_record() {
    return json::record("SetPermissionModeArgs",
                        json::field("chatId", &SetPermissionModeArgs::chat_id),
                        json::field("mode", &SetPermissionModeArgs::mode));
  }
};

struct SetAgentModelArgs {
  std::string chat_id;
  std::string model;

  static constexpr auto json_record() {
    return json::record("SetAgentModelArgs", json::field("chatId", &SetAgentModelArgs::chat_id),
                        json::field("model", &SetAgentModelArgs::model));
  }
};

struct InterruptAgentArgs {
  std::string chat_id;

  static constexpr auto json_record() {
    return json::record("InterruptAgentArgs", json::field("chatId", &InterruptAgentArgs::chat_id));
  }
};

struct RunAgentStreamArgs {
  std::string chat_id;
  std::string message;
  std::optional<std::string> model;
  std::optional<std::string> permission_mode;
  std::optional<std::string> workspace_dir;
  std::optional<std::vector<json::Value>> images;

  static constexpr auto json_record() {
    return json::record("RunAgentStreamArgs", json::field("chatId", &RunAgentStreamArgs::chat_id),
                        json::field("message", &RunAgentStreamArgs::message),
                        json::field("model", &RunAgentStreamArgs::model),
                        json::field("permissionMode", &RunAgentStreamArgs::permission_mode),
                        json::field("workspaceDir", &RunAgentStreamArgs::workspace_dir),
                        json::field("images", &RunAgentStreamArgs::images));
  }
};

struct SendMessageArgs {
  std::string chat_id;
  std::string content;
  std::optional<std::vector<json::Value>> images;
  std::optional<records::ModelPrefs> model_prefs;
  std::optional<std::string> model;
  std::optional<std::string> mode;
  std::optional<records::QuestOptions> quest;
  std::optional<std::string> poster_type;
  std::optional<std::string> image_type;
  std::optional<std::string> image_model;
  std::optional<std::string> music_sub_mode;
  std::optional<std::string> music_model;

  static constexpr auto json_record() {
    return json::record("SendMessageArgs", json::field("chatId", &SendMessageArgs::chat_id),
                        json::field("content", &SendMessageArgs::content),
                        json::field("images", &SendMessageArgs::images),
                        json::field("modelPrefs", &SendMessageArgs::model_prefs),
                        json::field("model", &SendMessageArgs::model),
                        json::field("mode", &SendMessageArgs::mode),
                        json::field("quest", &SendMessageArgs::quest),
                        json::field("posterType", &SendMessageArgs::poster_type),
                        json::field("imageType", &SendMessageArgs::image_type),
                        json::field("imageModel", &SendMessageArgs::image_model),
                        json::field("musicSubMode", &SendMessageArgs::music_sub_mode),
                        json::field("musicModel", &SendMessageArgs::music_model));
  }
};

// Records an "allow" answer (always_allow as given, missing = false), then releases the waiting
// question with yes. A pending question about another chat or tool is refused and stays open.
// Throws the database error's text unchanged.
void approve_tool(core::App& app, db::Pool& pool, const ApproveToolArgs& args);
// The same with "deny" (always_allow 0) and no; `reason` has no effect.
void deny_tool(core::App& app, db::Pool& pool, const DenyToolArgs& args);
// The chat's running loop takes the parsed mode (an unknown text is Default) at its next
// iteration. "No running agent for chat: {}" without one.
void set_permission_mode(core::App& app, const SetPermissionModeArgs& args);
// The chat's running loop takes the model, as given, at its next iteration.
void set_agent_model(core::App& app, const SetAgentModelArgs& args);
// Cancels the chat's running loop at once, and a run of the chat that is announced and has not
// registered yet.
void interrupt_agent(core::App& app, const InterruptAgentArgs& args);
// Announces the run of a call that starts one (its "chatId") as the call is accepted
// (core::Accept): a stop sent before the run registers is kept for it. None for arguments the
// body refuses.
std::shared_ptr<void> announce_run(core::App& app, const json::Value* args);
// Settles the run's options from the arguments, the settings and the chat, stores the chat's
// modes, then compacts (content "/compact") or runs the chat, and answers when that has ended.
// "专家团模式下无法直接切换到其他模式，请新建会话" when an expert chat with messages would leave
// its mode; the run's error text when it fails.
void send_message(core::App& app, db::Pool& pool, const SendMessageArgs& args);
// A plain chat run of the text; answers the run's final text once it has ended.
std::string run_agent_stream(core::App& app, db::Pool& pool, const RunAgentStreamArgs& args);

// The area's rows.
std::span<const core::CommandSpec> command_table();

}  // namespace quenlow::commands::agent
