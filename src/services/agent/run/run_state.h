// Everything one run keeps from its start to its end, changed only through named operations.
// The loop owns it; its preparation, tool turn and sub-runs read it and act on it through
// these operations. Used by the run's thread only.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "db/message.h"
#include "records/chat_completion_message.h"
#include "records/chat_completion_request.h"
#include "services/agent/run/agent_environment.h"
#include "services/agent/run/collected_answer.h"
#include "services/agent/run/failure_tracker.h"
#include "services/agent/run/history.h"
#include "services/agent/run/memory_recall.h"
#include "services/agent/run/model_reply.h"
#include "services/agent/run/run_options.h"
#include "services/tools/loaded_image_cache.h"
#include "services/tools/registry.h"
#include "support/json/value.h"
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

  // --- What the run was asked, and its surroundings.
  const AgentEnvironment& env() const { return env_; }
  const AgentRunInput& input() const { return input_; }
  const AgentRunOptions& options() const { return input_.options; }
  const std::string& chat_id() const { return input_.chat_id; }
  // Sends an event to the windows; failures are ignored.
  void emit(std::string_view event, std::string_view payload_json) const;
  // Writes one "run_agent_loop …" trace line.
  void trace(std::string_view line) const;

  // --- Preparation, before the first iteration.
  // The base system prompt with its mode blocks; the run's options then carry it.
  void set_system_prompt(std::string prompt);
  // The run's token once it is registered; cancelled by an interrupt or a newer run.
  void set_token(runtime::CancellationToken token) { token_ = std::move(token); }
  // The memory recall the window was shown; stored as the answer's first part before the loop.
  void set_memory_recall(MemoryRecall recall) { memory_recall_ = std::move(recall); }
  const std::optional<MemoryRecall>& memory_recall() const { return memory_recall_; }
  // The text sent for the user's message (mentions expanded).
  void set_request_text(std::string text) { request_text_ = std::move(text); }
  const std::string& request_text() const { return request_text_; }
  // The conversation rebuilt from the stored rows, and the rows found.
  void start_conversation(History history);
  const std::vector<db::Message>& history_rows() const { return history_rows_; }
  // Adds the user's turn to the conversation and stores the user's row after the chat's last
  // row. A database error (a full disk) is logged and ends the run: throws AgentError with the
  // database's text, before any request. A chat that no longer exists stores nothing.
  void store_user_turn();
  // The sequence of this turn's user row: 0 for a chat's first message.
  std::int32_t user_sequence() const { return user_sequence_; }
  // The images of the user's turn (those with data, when the run sends images).
  const std::vector<records::ImageUrl>& user_images() const { return user_images_; }

  // --- Cancellation.
  const runtime::CancellationToken& token() const { return token_; }
  bool cancelled() const { return token_.is_cancelled(); }

  // --- The conversation of the run, and what the next request sends of it.
  const Conversation& conversation() const { return conversation_; }
  // What this iteration's request leaves out of the conversation (trim_request_messages); none:
  // it sends the whole conversation.
  const records::LeftOut* request_left_out() const { return left_out_ ? &*left_out_ : nullptr; }
  // The messages this iteration's request sends, as a list of their own.
  Conversation request_messages() const {
    return left_out_ ? records::sent_messages(conversation_, *left_out_) : conversation_;
  }
  void push_message(records::ChatCompletionMessage message);
  // A user message for the model alone (retry, continuation, goal notes); never stored.
  void push_note(std::string text);
  // The reply's text and reasoning as an assistant message.
  void push_reply(const ModelReply& reply);
  // A conversation rebuilt after compaction; the user's turn joins it again unless its last
  // message already ends with the request text.
  void replace_conversation(Conversation rebuilt);
  // The images ReadImage loaded for this reply's results, once each (image_step.h).
  void inject_loaded_images();
  // Cuts this iteration's request to the window (context::request_left_out) and leaves the
  // conversation whole, so each request holds one trim notice, with its own counts; true
  // when anything was cut. `message_tokens` is each message's estimate, counted already.
  bool trim_request_messages(std::uint64_t context_window,
                             std::span<const std::uint64_t> message_tokens);

  // --- Values that change while the run goes.
  // The model requests send: the option at first, then controls and smart tiers.
  const std::string& live_model() const { return live_model_; }
  void set_live_model(std::string model) { live_model_ = std::move(model); }
  // A smart tier resolved to a concrete model: the live model and the run's option change.
  void resolve_tier(const std::string& model);
  permission::PermissionMode permission_mode() const { return permission_mode_; }
  void set_permission_mode(permission::PermissionMode mode) { permission_mode_ = mode; }
  std::uint32_t max_tokens() const { return max_tokens_; }
  // Raises the output limit for cut-off replies; false when it already was raised.
  bool raise_max_tokens();
  // The iteration under way, counted from 1.
  std::uint64_t position() const { return position_; }
  void start_iteration(std::uint64_t index) {
    position_ = index + 1;
    left_out_.reset();
  }
  // Tokens the replies reported, prompt and completion together (what the budget compares).
  double spent() const { return spent_; }
  void count_usage(const records::TokenUsage& usage);

  // --- Failures in a row.
  // One more failed request or stream; answers the count in a row.
  std::uint32_t count_upstream_failure() { return ++upstream_failures_; }
  // A reply read to its end.
  void reset_upstream_failures() { upstream_failures_ = 0; }
  // One more cut-off reply; answers the count so far.
  std::uint32_t count_cutoff() { return ++cutoffs_; }

  // --- The tools of the run, kept from its start to its end.
  const tools::ToolRegistry& tool_registry() const { return tool_registry_; }
  // The images ReadImage loaded, shared with every call of the run.
  const std::shared_ptr<tools::LoadedImageCache>& image_cache() const { return image_cache_; }
  // The image ids the image step has met; each image goes to the model at most once.
  std::set<std::string>& injected_images() { return injected_images_; }
  RepeatedFailureTracker& failures() { return failures_; }

  // --- The answer and the rows it becomes.
  CollectedAnswer& answer() { return answer_; }
  const CollectedAnswer& answer() const { return answer_; }
  // Stores an assistant row after the chat's last row. A database error is logged and fails the
  // run: throws AgentError with the database's text, so no answer counts as done unstored. A
  // chat deleted during the run stores nothing and the run goes on.
  void store_assistant_row(AssistantRow row);

  // --- Goal mode: at most one evaluation round per run.
  std::uint64_t goal_round() const { return goal_round_; }
  std::uint64_t next_goal_round() { return ++goal_round_; }
  bool goal_evaluation_asked() const { return goal_evaluation_asked_; }
  void ask_goal_evaluation() { goal_evaluation_asked_ = true; }

  // --- How the run ends.
  // Sets the interrupted flag and sends agent:interrupted (once per run).
  void mark_interrupted();
  bool interrupted() const { return interrupted_; }
  void mark_budget_exceeded() { budget_exceeded_ = true; }
  bool budget_exceeded() const { return budget_exceeded_; }
  // The tool stage ended the run after repeated failures, having stored its row.
  void end_quietly() { quiet_end_ = true; }
  bool quiet_end() const { return quiet_end_; }
  // The run's result: a final answer's text, the quiet end's answer, the turn-limit text.
  void set_result(std::string text) { result_ = std::move(text); }
  const std::string& result() const { return result_; }

 private:
  const AgentEnvironment& env_;
  AgentRunInput input_;  // options.model and options.system_prompt change with the run
  runtime::CancellationToken token_;

  std::optional<MemoryRecall> memory_recall_;
  std::string request_text_;
  std::vector<records::ImageUrl> user_images_;
  Conversation conversation_;
  std::optional<records::LeftOut> left_out_;  // what this iteration's request leaves out
  std::vector<db::Message> history_rows_;
  std::int32_t user_sequence_ = 0;

  std::string live_model_;
  permission::PermissionMode permission_mode_ = permission::PermissionMode::kDefault;
  std::uint32_t max_tokens_ = 0;
  std::uint64_t position_ = 0;
  double spent_ = 0;

  tools::ToolRegistry tool_registry_;
  std::shared_ptr<tools::LoadedImageCache> image_cache_;
  std::set<std::string> injected_images_;
  RepeatedFailureTracker failures_;

  std::uint32_t upstream_failures_ = 0;
  std::uint32_t cutoffs_ = 0;
  CollectedAnswer answer_;
  std::uint64_t goal_round_ = 0;
  bool goal_evaluation_asked_ = false;

  bool interrupted_ = false;
  bool budget_exceeded_ = false;
  bool quiet_end_ = false;
  std::string result_;
};

}  // namespace quenlow::services::agent
