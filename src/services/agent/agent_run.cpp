/*
 * Drives one run from preparation through its iterations to finish(). Preparation registers the
 * run, loads the history, adds the user's message and sets the live values that the loop then
 * changes. Before each iteration, guard() applies a waiting control, checks the limits and trims
 * the conversation if needed. The parts share state_, and the cancellation token comes from the
 * registration, so registering must precede the loop.
 */
#include "services/agent/agent_run.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <exception>
#include <nlohmann/json.hpp>
#include <variant>

#include "db/queries.h"
#include "services/agent/agent_error.h"
#include "services/agent/inference_request.h"
#include "services/agent/run_events.h"
#include "services/context/token_estimate.h"
#include "services/context/trim.h"
#include "support/http/client.h"
#include "support/json/json.h"
#include "support/log/logger.h"
#include "support/uuid/uuid.h"

namespace quenlow::services::agent {
namespace {

// Added to the conversation's estimate when usage is reported; trimming is not given this sum.
constexpr std::uint64_t kTokenReserve = 16000;

std::shared_ptr<spdlog::logger> agent_log() {
  return log::logger("quenlow::services::agent");
}

// An image the front end attached: used when "data" is a non-empty text (a data URL).
struct UserImage {
  std::optional<std::string> data;

  static constexpr auto json_record() {
    return json::record("UserImage", json::field("data", &UserImage::data, json::kLenient));
  }
};

// The images of the user's turn, in order, when the run sends images.
std::vector<records::ImageUrl> user_images(const AgentRunInput& input) {
  std::vector<records::ImageUrl> images;
  if (!input.options.multimodal || !input.images) return images;
  for (const json::Value& image : *input.images) {
    UserImage read = json::from_value_lenient<UserImage>(image);
    if (read.data && !read.data->empty()) images.push_back({std::move(*read.data)});
  }
  return images;
}

// Takes the highest sequence plus one, not the row count, so gaps cause no duplicates: rows 0, 1
// and 4 give 5, and an empty history gives 0.
std::int32_t next_sequence(const std::vector<db::Message>& rows) {
  std::int32_t next = 0;
  for (const db::Message& row : rows) next = std::max(next, row.sequence + 1);
  return next;
}

}  // namespace

AgentRun::AgentRun(const AgentEnvironment& env, AgentRunInput input)
    : state_(env, std::move(input)),
      stages_(env.stages ? env.stages : std::make_shared<RunStages>()),
      account_(account_client(env)) {}

// An end by guard(), by an interruption or by a final answer goes through finish(). A thrown
// AgentError skips it and reaches the caller.
std::string AgentRun::run() {
  prepare();
  for (std::uint64_t index = 0;; ++index) {
    if (!guard(index)) break;
    const Step step = iteration();
    if (step == Step::kNext) continue;
    if (step == Step::kQuietEnd) state_.quiet_end = true;
    break;
  }
  return finish();
}

// The order matters: the system prompt is filled in before the history is built from the options,
// and the request text is ready before the user message is stored.
void AgentRun::prepare() {
  AgentRunOptions& options = state_.input.options;
  state_.trace(fmt::format("run_agent_loop ENTER chat={} mode={} model={}", state_.chat_id(),
                           options.workspace_mode, options.model));
  if (options.system_prompt.empty()) options.system_prompt = stages_->system_prompt(state_);
  if (!state_.env().loops) throw AgentError("the running-loop registry is not registered");
  // Registering replaces and cancels a run still active for this chat, before this run reads the
  // history.
  registration_.emplace(state_.env().loops, state_.chat_id(),
                        [this](std::string_view line) { state_.trace(line); });
  state_.token = registration_->token();
  state_.request_text = stages_->request_text(state_);
  History history = build_history_messages(state_.chat_id(), state_.env().pool, options);
  state_.trace(fmt::format("run_agent_loop context built history={}", history.rows.size()));
  state_.conversation = std::move(history.messages);
  state_.history = std::move(history.rows);
  store_user_message();
  // store_user_message() has just set the sequence; 0 means that the history held no earlier rows.
  if (state_.sequence == 0) stages_->first_message(state_);
  state_.live_model = options.model;
  state_.permission_mode = options.permission_mode;
  state_.max_tokens = initial_max_tokens(options);
  stages_->before_loop(state_);
}

// The model is sent request_text, while the database row keeps the message as the user entered it.
// Images go to both.
void AgentRun::store_user_message() {
  const std::vector<records::ImageUrl> images = user_images(state_.input);
  push_user_message(state_.conversation, state_.request_text, images);
  records::MessageParts parts{records::StoredText{state_.input.message}};
  for (const records::ImageUrl& image : images) parts.push_back(records::StoredImage{image});
  state_.sequence = next_sequence(state_.history);
  state_.trace("run_agent_loop pre insert user msg");
  try {
    db::queries::insert_message(
        state_.env().pool, {uuid::new_v4(), state_.chat_id(), std::nullopt, state_.sequence, "user",
                            records::parts_text(parts), std::nullopt, state_.input.message});
  } catch (const std::exception&) {
    // The turn goes on without its stored row.
  }
  state_.trace("run_agent_loop user msg inserted");
}

bool AgentRun::guard(std::uint64_t index) {
  // Set before the limit check, so a run stopped by max_turns = 5 ends with position 6.
  state_.position = index + 1;
  if (index >= state_.input.options.max_turns) return false;
  if (state_.token.is_cancelled()) {
    state_.mark_interrupted();
    return false;
  }
  apply_control();
  if (state_.interrupted) return false;
  const std::optional<double>& budget = state_.input.options.budget;
  // Reaching the budget is enough to stop. The check runs between iterations, so one answer can
  // carry the spending past it.
  if (budget && state_.spent >= *budget) {
    state_.budget_exceeded = true;
    state_.emit("agent:budget_exceeded",
                budget_exceeded_payload(state_.chat_id(), state_.spent, *budget));
    return false;
  }
  agent_log()->info("Agent iteration {} for chat {}", state_.position, state_.chat_id());
  report_context_usage();
  return true;
}

// The slot holds only the latest control, so of two sent during one iteration the second is
// applied. Reading it marks it as seen, and the next guard() does not apply it again.
void AgentRun::apply_control() {
  runtime::WatchReceiver<ControlSlot>& control = registration_->control();
  if (!control.has_changed()) return;
  const ControlSlot slot = control.get_and_update();
  if (!slot) return;
  if (const auto* model = std::get_if<SetModel>(&*slot)) {
    agent_log()->info("Agent model changed to: {}", model->model);
    state_.live_model = model->model;
  } else if (const auto* mode = std::get_if<SetPermissionMode>(&*slot)) {
    agent_log()->info("Agent permission mode changed to: {}", permission::to_string(mode->mode));
    state_.permission_mode = mode->mode;
  } else {
    state_.mark_interrupted();
  }
}

// Without a known context window there is neither a report nor trimming.
void AgentRun::report_context_usage() {
  const std::optional<std::uint64_t>& window = state_.input.options.context_window;
  if (!window) return;
  const std::uint64_t total = context::estimate_request_tokens(state_.conversation) + kTokenReserve;
  // An estimate of 48000 plus the reserve is 64000, which is 50 percent of a 128000 window. Larger
  // totals are capped at 100.
  const double share = static_cast<double>(total) / static_cast<double>(*window) * 100.0;
  const double percent = std::round(std::min(100.0, share));
  state_.emit("agent:context_usage",
              context_usage_payload(state_.chat_id(), total, *window, percent));
  // Trimming follows the report, so the percentage describes the conversation before messages were
  // removed.
  if (context::trim_context_messages(state_.conversation, *window)) {
    state_.emit("agent:context_truncated", chat_id_payload(state_.chat_id()));
  }
}

}  // namespace quenlow::services::agent
