/*
 * Builds the JSON payloads of the run's events as strings, writing the members one after another.
 * The order of the calls on the writer is thus the order of the keys in the text. Payloads that
 * begin with the chat id share one helper, which opens the object, lets a callback add the
 * remaining members and closes it.
 */
#include "services/agent/run_events.h"

#include "support/json/writer.h"

namespace quenlow::services::agent {
namespace {

// Writes {"chat_id": …, <rest>} with `rest` adding the members after it.
template <class Rest>
std::string object_with_chat_id(std::string_view chat_id, Rest rest) {
  std::string out;
  json::Writer writer(out);
  writer.begin_object();
  writer.key("chat_id");
  writer.string(chat_id);
  rest(writer);
  writer.end_object();
  return out;
}

}  // namespace

std::string chat_id_payload(std::string_view chat_id) {
  // The empty callback leaves an object with the one key, such as {"chat_id":"c1"}.
  return object_with_chat_id(chat_id, [](json::Writer&) {});
}

std::string budget_exceeded_payload(std::string_view chat_id, double spent, double budget) {
  // Written out by hand because "budget" sorts before "chat_id", which the helper would put first.
  std::string out;
  json::Writer writer(out);
  writer.begin_object();
  writer.key("budget");
  writer.number(budget);
  writer.key("chat_id");
  writer.string(chat_id);
  writer.key("spent");
  writer.number(spent);
  writer.end_object();
  return out;
}

std::string context_usage_payload(std::string_view chat_id, std::uint64_t total_tokens,
                                  std::uint64_t window_tokens, double percent) {
  // Capturing by reference is sound here, as the helper runs the callback before it returns.
  return object_with_chat_id(chat_id, [&](json::Writer& writer) {
    writer.key("percent");
    writer.number(percent);
    writer.key("total_tokens");
    writer.unsigned_integer(total_tokens);
    writer.key("window_tokens");
    writer.unsigned_integer(window_tokens);
  });
}

std::string quest_plan_draft_payload(std::string_view chat_id, std::string_view plan) {
  return object_with_chat_id(chat_id, [&](json::Writer& writer) {
    // "status" goes before "plan" to keep the record's order; sorting these keys would change the
    // payload.
    writer.key("status");
    writer.string("draft");
    writer.key("plan");
    writer.string(plan);
  });
}

std::string quest_goal_payload(std::string_view chat_id, std::string_view status,
                               std::uint64_t round) {
  return object_with_chat_id(chat_id, [&](json::Writer& writer) {
    writer.key("round");
    writer.unsigned_integer(round);
    writer.key("status");
    writer.string(status);
  });
}

std::string max_turns_payload(std::string_view chat_id, std::uint64_t max_turns) {
  return object_with_chat_id(chat_id, [&](json::Writer& writer) {
    writer.key("max_turns");
    writer.unsigned_integer(max_turns);
  });
}

}  // namespace quenlow::services::agent
