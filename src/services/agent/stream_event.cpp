/*
 * Folds the parsed events of one streamed answer into an AnswerValues. apply_stream_event takes
 * one event at a time: an error ends it with a message, otherwise the first choice's finish reason
 * and delta are merged and the usage is read. Texts go to the answer and to the sink; tool call
 * fragments are gathered in a table under numeric keys, with FragmentState carrying the last key
 * from one fragment to the next. Events must be applied in the order they arrive, because most
 * pieces are appended.
 */
#include "services/agent/stream_event.h"

#include <nlohmann/json.hpp>

#include "support/json/lookup.h"

namespace quenlow::services::agent {
namespace {

// Negative numbers, fractions and texts count as absent, just like a missing field: 3 is read, -1
// and 3.0 are not.
std::optional<std::uint64_t> non_negative(const json::Value* value) {
  if (!value) return std::nullopt;
  if (value->is_number_unsigned()) return value->get<std::uint64_t>();
  if (value->is_number_integer() && value->get<std::int64_t>() >= 0) {
    return static_cast<std::uint64_t>(value->get<std::int64_t>());
  }
  return std::nullopt;
}

std::string error_message(const json::Value& error) {
  if (const std::string* message = json::find_string(error, "message")) return *message;
  return "上游返回错误";
}

// Counts upwards until a key is unused: with keys 0 and 2 taken and a start of 2, the result is 3.
std::uint64_t free_key_from(const ToolCallTable& table, std::uint64_t start) {
  std::uint64_t key = start;
  while (table.count(key) != 0) ++key;
  return key;
}

// A known id keeps its key whatever index comes with it. A new id takes its index if that entry is
// unused or still has no id; otherwise it moves to a free key, so two calls never merge. With only
// call "a" at 0, a call "b" that also says index 0 gets key 1.
std::uint64_t key_for_id(const ToolCallTable& table, const std::string& id, std::uint64_t index) {
  for (const auto& [key, call] : table) {
    if (call.id == id) return key;
  }
  auto at_index = table.find(index);
  if (at_index == table.end() || at_index->second.id.empty()) return index;
  return free_key_from(table, table.size());
}

// A name sent again whole is kept once, while pieces are joined: "read" twice stays "read", "re"
// and "ad" become "read".
void merge_name(StreamedToolCall& call, const std::string& name) {
  if (call.name.empty()) {
    call.name = name;
  } else if (call.name != name) {
    call.name += name;
  }
}

// A fragment that repeats the whole text so far replaces it; any other fragment is appended.
void merge_arguments(StreamedToolCall& call, const std::string& fragment) {
  if (call.arguments.empty() || (fragment.size() >= call.arguments.size() &&
                                 fragment.compare(0, call.arguments.size(), call.arguments) == 0)) {
    call.arguments = fragment;
  } else {
    call.arguments += fragment;
  }
}

void apply_delta(const json::Value& delta, AnswerValues& answer, FragmentState& fragments,
                 const DeltaSink& sink) {
  if (const std::string* content = json::find_string(delta, "content");
      content && !content->empty()) {
    answer.content += *content;
    if (sink.content) sink.content(*content);
  }
  if (const std::string* reasoning = json::find_string(delta, "reasoning_content");
      reasoning && !reasoning->empty()) {
    answer.reasoning += *reasoning;
    if (sink.reasoning) sink.reasoning(*reasoning);
  }
  if (const json::Value* calls = json::find_member(delta, "tool_calls");
      calls && calls->is_array()) {
    for (const json::Value& fragment : *calls) {
      merge_tool_call_fragment(answer.tool_calls, fragment, fragments);
    }
  }
}

}  // namespace

std::optional<std::string> apply_stream_event(const json::Value& event, AnswerValues& answer,
                                              FragmentState& fragments, const DeltaSink& sink) {
  // Nothing else of an error event is merged; what earlier events left in the answer stays.
  if (const json::Value* error = json::find_member(event, "error")) return error_message(*error);
  if (const json::Value* choices = json::find_member(event, "choices");
      choices && choices->is_array() && !choices->empty()) {
    const json::Value& choice = choices->front();
    if (auto reason = read_finish_reason(choice)) answer.finish_reason = std::move(*reason);
    if (const json::Value* delta = json::find_member(choice, "delta")) {
      apply_delta(*delta, answer, fragments, sink);
    }
  }
  // Read outside the choices block, so an event with an empty choices list can still deliver it; a
  // later usage replaces an earlier one.
  if (auto usage = read_usage(event)) answer.last_usage = usage;
  return std::nullopt;
}

void merge_tool_call_fragment(ToolCallTable& table, const json::Value& fragment,
                              FragmentState& state) {
  const std::optional<std::uint64_t> index = non_negative(json::find_member(fragment, "index"));
  std::uint64_t key = 0;
  const std::string* id = json::find_string(fragment, "id");
  if (id && !id->empty()) {
    key = key_for_id(table, *id, index.value_or(0));
    table[key].id = *id;
    state.last_key = key;
  } else {
    // Without an id the index decides, then the key of the last fragment that had an id, then 0.
    // After "b" was stored at key 1, a fragment with neither id nor index continues "b".
    key = index ? *index : state.last_key.value_or(0);
  }
  // Creates the entry if needed, so a fragment without a function still leaves a call in the
  // table.
  StreamedToolCall& call = table[key];
  const json::Value* function = json::find_member(fragment, "function");
  if (!function) return;
  if (const std::string* name = json::find_string(*function, "name")) merge_name(call, *name);
  if (const std::string* arguments = json::find_string(*function, "arguments");
      arguments && !arguments->empty()) {
    merge_arguments(call, *arguments);
  }
}

std::optional<records::TokenUsage> read_usage(const json::Value& holder) {
  const json::Value* usage = json::find_member(holder, "usage");
  if (!usage || !usage->is_object()) return std::nullopt;
  const auto prompt = non_negative(json::find_member(*usage, "prompt_tokens"));
  const auto completion = non_negative(json::find_member(*usage, "completion_tokens"));
  // Half a usage is no usage: both counts must be present and non-negative.
  if (!prompt || !completion) return std::nullopt;
  return records::TokenUsage{static_cast<std::uint32_t>(*prompt),
                             static_cast<std::uint32_t>(*completion)};
}

std::optional<std::string> read_finish_reason(const json::Value& choice) {
  const std::string* reason = json::find_string(choice, "finish_reason");
  // The text "null" counts as no reason, so a finish reason read earlier is not overwritten by it.
  if (!reason || reason->empty() || *reason == "null") return std::nullopt;
  return *reason;
}

}  // namespace quenlow::services::agent
