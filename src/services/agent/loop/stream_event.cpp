/*
 * Applies one parsed event to the growing reply: text goes to the sink and is then added,
 * tool-call pieces are merged into a keyed table, and the latest finish reason and usage replace
 * earlier ones. Pieces of a call may lack an id or an index, so FragmentState remembers the last
 * call that had an id; the same object must accompany all events of a reply.
 */
#include "services/agent/loop/stream_event.h"

namespace quenlow::services::agent {
namespace {

std::uint64_t free_key_from(const ToolCallTable& table, std::uint64_t start) {
  std::uint64_t key = start;
  while (table.count(key) != 0) ++key;
  return key;
}

// A known id keeps its key whatever index comes with it. A new id takes its index unless a call
// with another id holds it: "a" and "b" both sent with index 0 get keys 0 and 1.
std::uint64_t key_for_id(const ToolCallTable& table, const std::string& id, std::uint64_t index) {
  for (const auto& [key, call] : table) {
    if (call.id == id) return key;
  }
  auto at_index = table.find(index);
  if (at_index == table.end() || at_index->second.id.empty()) return index;
  return free_key_from(table, table.size());
}

// A repeated name is ignored and a different one is appended: "read_" then "file" gives
// "read_file", and a second "read_file" changes nothing.
void merge_name(StreamedToolCall& call, const std::string& name) {
  if (call.name.empty()) {
    call.name = name;
  } else if (call.name != name) {
    call.name += name;
  }
}

// A fragment that repeats the whole text so far replaces it; any other fragment is appended.
void merge_arguments(StreamedToolCall& call, const std::string& fragment) {
  // After "ab", the fragment "abc" replaces the text and gives "abc", while "c" is appended and
  // gives the same.
  if (call.arguments.empty() || (fragment.size() >= call.arguments.size() &&
                                 fragment.compare(0, call.arguments.size(), call.arguments) == 0)) {
    call.arguments = fragment;
  } else {
    call.arguments += fragment;
  }
}

// Adds `text` to `target`; the first text moves in whole (a long delta is then held once).
void add_text(std::string& target, std::string& text) {
  if (target.empty()) {
    target = std::move(text);
  } else {
    target += text;
  }
}

void apply_delta(records::ReplyMessage& delta, ModelReply& reply, FragmentState& fragments,
                 const DeltaSink& sink) {
  if (delta.content && !delta.content->empty()) {
    // The sink must come first, because add_text may move the text away.
    if (sink.content) sink.content(*delta.content);
    add_text(reply.content, *delta.content);
  }
  if (delta.reasoning_content && !delta.reasoning_content->empty()) {
    if (sink.reasoning) sink.reasoning(*delta.reasoning_content);
    add_text(reply.reasoning, *delta.reasoning_content);
  }
  if (delta.tool_calls) {
    for (const records::ReplyToolCall& fragment : *delta.tool_calls) {
      merge_tool_call_fragment(reply.tool_calls, fragment, fragments);
    }
  }
}

}  // namespace

std::optional<std::string> apply_stream_event(records::ChatCompletionReply event, ModelReply& reply,
                                              FragmentState& fragments, const DeltaSink& sink) {
  // An error ends the event here; choices or usage sent with it are not applied.
  if (event.error.reported) return event.error.message.value_or("上游返回错误");
  if (event.choices && !event.choices->empty()) {
    records::ReplyChoice& choice = event.choices->front();
    if (auto reason = records::finish_reason(choice)) reply.finish_reason = std::move(*reason);
    if (choice.delta) apply_delta(*choice.delta, reply, fragments, sink);
  }
  // Outside the choices check, so an event that carries usage but no choices still counts.
  if (auto usage = records::token_usage(event.usage)) reply.last_usage = usage;
  return std::nullopt;
}

void merge_tool_call_fragment(ToolCallTable& table, const records::ReplyToolCall& fragment,
                              FragmentState& state) {
  std::uint64_t key = 0;
  if (fragment.id && !fragment.id->empty()) {
    key = key_for_id(table, *fragment.id, fragment.index.value_or(0));
    // Creates the call, or gives the id to one that earlier pieces without an id began at this
    // key.
    table[key].id = *fragment.id;
    state.last_key = key;
  } else {
    // A piece without an id goes by its index, then to the last call that had an id, then to key
    // 0.
    key = fragment.index ? *fragment.index : state.last_key.value_or(0);
  }
  StreamedToolCall& call = table[key];
  if (!fragment.function) return;
  if (fragment.function->name) merge_name(call, *fragment.function->name);
  if (fragment.function->arguments && !fragment.function->arguments->empty()) {
    merge_arguments(call, *fragment.function->arguments);
  }
}

}  // namespace quenlow::services::agent
