/*
 * Decides which old messages a request leaves out when its token estimate exceeds the budget, and
 * words the notice that replaces them. request_left_out does the work: it groups messages into
 * units, takes units from the oldest on until the excess is covered, and answers index ranges
 * without touching the list. trimmed_context_messages makes the estimates itself and builds the
 * shortened copy from that answer, and trim_context_messages puts this copy in place of the
 * caller's list.
 */
#include "services/context/trim.h"

#include <limits>
#include <span>
#include <string>
#include <string_view>

#include "services/context/token_estimate.h"

namespace quenlow::services::context {
namespace {

// A contiguous range of droppable messages and what the notice says of it.
struct Unit {
  std::size_t begin = 0;
  std::size_t end = 0;     // one past the last message
  std::string tool_names;  // the assistant's called tools, joined with "、"
  std::uint64_t assistants = 0;
  std::uint64_t tools = 0;
};

// The fraction is cut off: a window of 1001 gives 800.8 and so a budget of 800.
std::uint64_t trim_budget(std::uint64_t context_window) {
  const double budget = static_cast<double>(context_window) * 0.8;
  // 2^64 as a double; anything at or above it saturates.
  constexpr double kLimit = 18446744073709551616.0;
  if (budget >= kLimit) return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(budget);
}

bool has_role(const records::ChatCompletionMessage& message, std::string_view role) {
  return message.role == role;
}

// Counts only the unbroken run at the front. A system message further back is not counted here,
// but it is not dropped either, because droppable_units passes over it.
std::size_t leading_system_count(const records::Conversation& messages) {
  std::size_t count = 0;
  while (count < messages.size() && has_role(messages[count], "system")) ++count;
  return count;
}

// The names of the functions an assistant message calls (calls without a name are left out);
// false when it calls no tool.
bool collect_tool_names(const records::ChatCompletionMessage& assistant, std::string& names) {
  if (!assistant.tool_calls || assistant.tool_calls->empty()) return false;
  for (const records::ToolCall& call : *assistant.tool_calls) {
    if (call.function.name.empty()) continue;
    if (!names.empty()) names += "、";
    names += call.function.name;
  }
  return true;
}

// Units come out in list order and never overlap. For system, user, assistant with two calls,
// tool, tool, user, assistant and a start of 1, the units are [2, 5) and [6, 7); user messages
// belong to no unit and so stay in the request.
std::vector<Unit> droppable_units(const records::Conversation& messages, std::size_t start) {
  std::vector<Unit> units;
  std::size_t i = start;
  while (i < messages.size()) {
    if (has_role(messages[i], "assistant")) {
      Unit unit{i, i + 1, {}, 1, 0};
      if (collect_tool_names(messages[i], unit.tool_names)) {
        // Results go together with the calls they follow, so a cut cannot keep one half of the
        // exchange. After an assistant message without calls, a tool message becomes a unit of its
        // own.
        while (unit.end < messages.size() && has_role(messages[unit.end], "tool")) {
          ++unit.end;
          ++unit.tools;
        }
      }
      i = unit.end;
      units.push_back(std::move(unit));
    } else if (has_role(messages[i], "tool")) {
      units.push_back(Unit{i, i + 1, {}, 0, 1});
      ++i;
    } else {
      ++i;
    }
  }
  return units;
}

// Names are not made unique: a tool called in two units is listed twice, with "；" between units
// and "、" inside one.
std::string notice_text(std::span<const Unit> taken) {
  std::uint64_t assistants = 0;
  std::uint64_t tools = 0;
  std::string names;
  for (const auto& unit : taken) {
    assistants += unit.assistants;
    tools += unit.tools;
    if (unit.tool_names.empty()) continue;
    if (!names.empty()) names += "；";
    names += unit.tool_names;
  }
  std::string notice = "[系统提示] 为控制上下文长度，" + std::to_string(assistants) +
                       " 条较早的助手消息与 " + std::to_string(tools) +
                       " 条工具结果已移出本次请求的上下文（本地聊天记录仍完整保留）。";
  if (!names.empty()) notice += "涉及工具：" + names + "。";
  notice +=
      "如果当前任务依赖被移出的内容，请用 Read/Grep/SearchCodebase 等工具重新获取，"
      "不要凭记忆断言状态。";
  return notice;
}

}  // namespace

std::optional<records::Conversation> trimmed_context_messages(const records::Conversation& messages,
                                                              std::uint64_t context_window) {
  const std::optional<records::LeftOut> left_out =
      request_left_out(messages, context_window, estimate_each_message(messages));
  if (!left_out) return std::nullopt;
  return records::sent_messages(messages, *left_out);
}

// `tokens` must hold one entry per message in the same order, as it is indexed with positions in
// `messages`.
std::optional<records::LeftOut> request_left_out(const records::Conversation& messages,
                                                 std::uint64_t context_window,
                                                 std::span<const std::uint64_t> tokens) {
  // One estimate per message, summed for the whole list and again for each unit taken.
  std::uint64_t total = 0;
  for (const std::uint64_t count : tokens) total += count;
  const std::uint64_t budget = trim_budget(context_window);
  if (total <= budget) return std::nullopt;
  const std::uint64_t excess = total - budget;

  const std::size_t system_count = leading_system_count(messages);
  const std::vector<Unit> units = droppable_units(messages, system_count);
  // Over budget but with nothing droppable, the request stays whole.
  if (units.empty()) return std::nullopt;

  records::LeftOut left_out;
  left_out.note_at = system_count;
  std::size_t taken = 0;
  std::uint64_t dropped = 0;
  // With a total of 1000 and a window of 1000 the excess is 200; units of 150 and 90 are then both
  // taken, because 150 alone does not cover it. The loop also ends when the units run out, even if
  // part of the excess remains.
  while (taken < units.size() && dropped < excess) {
    const Unit& unit = units[taken];
    for (std::size_t i = unit.begin; i < unit.end; ++i) dropped += tokens[i];
    left_out.ranges.emplace_back(unit.begin, unit.end);
    ++taken;
  }
  left_out.note = records::system_message(notice_text(std::span<const Unit>(units.data(), taken)));
  return left_out;
}

bool trim_context_messages(records::Conversation& messages, std::uint64_t context_window) {
  std::optional<records::Conversation> trimmed = trimmed_context_messages(messages, context_window);
  if (!trimmed) return false;
  messages = std::move(*trimmed);
  return true;
}

}  // namespace quenlow::services::context
