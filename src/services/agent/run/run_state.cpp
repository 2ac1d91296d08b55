/*
 * Carries out the state changes of one agent run. The starting model, permission mode and output
 * limit are copied from the options, and the conversation then grows from the stored history by
 * the user's turn, replies, notes and loaded images. Pushes change only the conversation in
 * memory; the user's turn and the assistant rows are what is inserted into the database. The
 * request text and the history must be set before store_user_turn, which builds the turn from the
 * one and appends it to the other.
 */
#include "services/agent/run/run_state.h"

#include <exception>
#include <utility>

#include "db/queries.h"
#include "records/event_sink.h"
#include "records/run_events.h"
#include "services/agent/run/agent_error.h"
#include "services/agent/run/image_step.h"
#include "services/agent/run/inference_request.h"
#include "services/context/trim.h"
#include "support/json/io.h"
#include "support/log/logger.h"
#include "support/uuid/uuid.h"

namespace quenlow::services::agent {
namespace {

// An image the front end attached: used when "data" is a non-empty text (a data URL).
struct UserImage {
  std::optional<std::string> data;

  static constexpr auto json_record() {
    return json::record("UserImage", json::field("data", &UserImage::data, json::kLenient));
  }
};

std::vector<records::ImageUrl> images_of(const AgentRunInput& input) {
  std::vector<records::ImageUrl> images;
  // With multimodal off the images are missing from the stored user row too, since it is built
  // from this same list.
  if (!input.options.multimodal || !input.images) return images;
  for (const json::Value& image : *input.images) {
    UserImage read = json::from_value_lenient<UserImage>(image);
    // Entries without data are skipped, so the list can be shorter than the input.
    if (read.data && !read.data->empty()) images.push_back({std::move(*read.data)});
  }
  return images;
}

// A row the database refused ends the run with the database's text, unless its chat is gone:
// a chat deleted during the run takes its rows along, and the run goes on.
void fail_unless_chat_gone(const db::Pool& pool, std::string_view what, const std::string& chat_id,
                           const std::exception& error) {
  try {
    // Returning normally tells the caller to carry on without the row.
    if (!db::queries::get_chat(pool, chat_id)) return;
  } catch (const std::exception&) {
    // The chat cannot be read either: the row counts as lost.
  }
  log::logger("quenlow::services::agent")
      ->error("run_agent_loop: {} of chat {} not stored: {}", what, chat_id, error.what());
  throw AgentError(error.what());
}

}  // namespace

// The header declares input_ before the members filled from it, and that order matters: they read
// the record already moved in, not the emptied parameter. `env` is kept by reference and must
// outlive the run.
RunState::RunState(const AgentEnvironment& env, AgentRunInput input)
    : env_(env),
      input_(std::move(input)),
      user_images_(images_of(input_)),
      live_model_(input_.options.model),
      permission_mode_(input_.options.permission_mode),
      max_tokens_(initial_max_tokens(input_.options)),
      tool_registry_(tools::builtin_tools()),
      image_cache_(std::make_shared<tools::LoadedImageCache>()) {}

void RunState::emit(std::string_view event, std::string_view payload_json) const {
  records::emit_event(env_.emit, event, payload_json);
}

void RunState::trace(std::string_view line) const {
  if (env_.trace) env_.trace(line);
}

void RunState::set_system_prompt(std::string prompt) {
  input_.options.system_prompt = std::move(prompt);
}

void RunState::start_conversation(History history) {
  // Replaces whatever the conversation held, so anything pushed earlier would be lost.
  conversation_ = std::move(history.messages);
  history_rows_ = std::move(history.rows);
}

void RunState::store_user_turn() {
  // The model gets the request text with mentions expanded, while the row below stores the message
  // as typed, followed by the images.
  push_user_message(conversation_, request_text_, user_images_);
  records::MessageParts parts{records::StoredText{input_.message}};
  for (const records::ImageUrl& image : user_images_) parts.push_back(records::StoredImage{image});
  trace("run_agent_loop pre insert user msg");
  try {
    // The insert answers with the row's sequence; when the chat is gone nothing is assigned and
    // user_sequence_ stays 0.
    user_sequence_ = db::queries::insert_message_at_end(
        env_.pool, {uuid::new_v4(), chat_id(), std::nullopt, 0, "user", records::parts_text(parts),
                    std::nullopt, input_.message});
  } catch (const std::exception& error) {
    fail_unless_chat_gone(env_.pool, "the user's message", chat_id(), error);
  }
  trace("run_agent_loop user msg inserted");
}

void RunState::push_message(records::ChatCompletionMessage message) {
  conversation_.push_back(std::move(message));
}

void RunState::push_note(std::string text) {
  conversation_.push_back(records::user_message(std::move(text)));
}

void RunState::push_reply(const ModelReply& reply) {
  conversation_.push_back(records::assistant_message(reply.content, reply.reasoning));
}

void RunState::replace_conversation(Conversation rebuilt) {
  conversation_ = std::move(rebuilt);
  const records::ChatCompletionMessage* last =
      conversation_.empty() ? nullptr : &conversation_.back();
  // Keeps the request from being sent twice: a rebuilt conversation ending in a summary gets the
  // user's turn appended, one ending in the request text stays as it is. An empty conversation
  // passes a null pointer.
  if (!message_ends_with_text(last, request_text_)) {
    push_user_message(conversation_, request_text_, user_images_);
  }
}

void RunState::inject_loaded_images() {
  // The qualifier is needed: inside the class the plain name finds this method, which hides the
  // free function.
  agent::inject_loaded_images(conversation_, *image_cache_, injected_images_);
}

bool RunState::trim_request_messages(std::uint64_t context_window,
                                     std::span<const std::uint64_t> message_tokens) {
  // Overwrites the earlier result even when nothing is left out, so an old cut never reaches a
  // later request.
  left_out_ = context::request_left_out(conversation_, context_window, message_tokens);
  return left_out_.has_value();
}

void RunState::resolve_tier(const std::string& model) {
  live_model_ = model;
  input_.options.model = model;
}

bool RunState::raise_max_tokens() {
  // Also true when the run started at or above the raised limit, so the limit is never lowered and
  // the caller learns that no more room is to be had.
  if (max_tokens_ >= kRaisedMaxTokens) return false;
  max_tokens_ = kRaisedMaxTokens;
  return true;
}

void RunState::count_usage(const records::TokenUsage& usage) {
  // The cast makes the whole sum floating point, so it cannot wrap as an integer: 1200 prompt and
  // 300 completion tokens add 1500.
  spent_ += static_cast<double>(usage.prompt_tokens) + usage.completion_tokens;
}

void RunState::store_assistant_row(AssistantRow row) {
  // Must come before the parts are cleared on the next line.
  std::string parts = records::parts_text(row.parts);
  row.parts = {};  // a long answer is held as its stored text alone from here
  try {
    db::queries::insert_message_at_end(
        env_.pool, {uuid::new_v4(), chat_id(), std::nullopt, 0, "assistant", std::move(parts),
                    std::nullopt, std::move(row.searchable)});
  } catch (const std::exception& error) {
    fail_unless_chat_gone(env_.pool, "the answer", chat_id(), error);
  }
}

void RunState::mark_interrupted() {
  // The flag is set before the event is sent, so a second call ends here and sends nothing.
  if (interrupted_) return;
  interrupted_ = true;
  records::emit(*this, records::InterruptedEvent{chat_id()});
}

}  // namespace quenlow::services::agent
