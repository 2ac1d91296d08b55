// Everything one run keeps from its start to its end. The loop owns it; the stages that other
// parts of the program fill in (prompt, mentions, title, compaction, tools, after-run tasks)
// read and change it through RunStages. Used by the run's thread only.
#pragma once

#include <cstdint>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/message.h"
#include "records/message_part.h"
#include "services/agent/agent_environment.h"
#include "services/agent/history.h"
#include "services/agent/run_options.h"
#include "support/runtime/cancellation.h"

namespace quenlow::services::agent {

// The arguments of one run.
struct AgentRunInput {
  std::string chat_id;
  std::string message;                             // as typed, mention markers included
  std::optional<std::vector<json::Value>> images;  // used when "data" is a non-empty text
  std::filesystem::path workspace_dir;             // may be empty
  AgentRunOptions options;
};

class RunState {
 public:
  RunState(const AgentEnvironment& env, AgentRunInput input);

  const AgentEnvironment& env() const { return env_; }
  const std::string& chat_id() const { return input.chat_id; }

  // Sends an event to the windows; failures are ignored.
  void emit(std::string_view event, std::string_view payload_json) const;
  // Writes one "run_agent_loop …" trace line.
  void trace(std::string_view line) const;
  // Sets the interrupted flag and sends agent:interrupted (once per run).
  void mark_interrupted();

  AgentRunInput input;  // options.model and options.system_prompt are updated by the run

  std::string request_text;          // the message with its mentions expanded
  Conversation conversation;         // what the next request sends
  std::vector<db::Message> history;  // the chat's rows as the run found them
  std::int32_t sequence = 0;         // the sequence of the last row the run stored
  runtime::CancellationToken token;  // the registered run's token

  std::string live_model;
  permission::PermissionMode permission_mode = permission::PermissionMode::Default;
  double spent = 0;  // tokens the answers reported, prompt and completion together
  std::uint32_t max_tokens = 0;
  std::uint64_t position = 0;  // the current iteration, counted from 1

  bool interrupted = false;
  bool budget_exceeded = false;
  bool quiet_end = false;  // the tool stage ended the run after repeated failures

  std::string answer_text;             // the run's answers that carry on, one per line
  std::string answer_reasoning;        // their reasoning, the same way
  records::MessageParts stored_parts;  // the parts of the run's assistant row
  std::string final_text;              // the run's result

  std::uint32_t consecutive_upstream_failures = 0;
  std::uint32_t cutoff_count = 0;
  std::uint64_t goal_round = 0;
  bool goal_evaluation_asked = false;

 private:
  const AgentEnvironment& env_;
};

}  // namespace quenlow::services::agent
