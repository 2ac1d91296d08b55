/*
 * Checks how a conversation is cut down when its estimate exceeds 80 % of the context window.
 * Messages leave in units, oldest first: an assistant message with the tool results that follow
 * it, or a lone tool result. User and system messages stay, and a system notice after the leading
 * system block says how much was removed. The tests compare role and content of whole lists, and
 * one checks that cutting a copy and leaving messages out while writing the request give the same
 * body.
 */
#include "services/context/trim.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "services/context/token_estimate.h"

namespace quenlow::services::context {
namespace {

using records::ChatCompletionMessage;
using records::Conversation;
using records::ToolCall;

ChatCompletionMessage msg(const std::string& role, const std::string& content) {
  return {content, std::nullopt, role, std::nullopt, std::nullopt};
}

// An empty id is replaced by one made from the name. Calls with an empty name pass their own id to
// stay distinct.
ToolCall call_of(const std::string& name, const std::string& id = "") {
  return {{"{}", name}, id.empty() ? "call_" + name : id, "function"};
}

// Tool messages in these tests are built from role and content alone and carry no call id, so
// which results belong to this message follows from their position after it.
ChatCompletionMessage assistant_calling(const std::vector<std::string>& names) {
  std::vector<ToolCall> calls;
  for (const auto& name : names) calls.push_back(call_of(name));
  ChatCompletionMessage message = msg("assistant", "");
  message.tool_calls = std::move(calls);
  return message;
}

// "role:content" per message, to compare whole lists in one line.
std::vector<std::string> shape(const Conversation& messages) {
  std::vector<std::string> out;
  for (const auto& m : messages) {
    const std::string* content = records::content_text(m);
    // A question mark stands for content that is not plain text, so such a message cannot pass for
    // one with an empty text.
    out.push_back(m.role + ":" + (content ? *content : std::string("?")));
  }
  return out;
}

// Spells out the expected notice in full. Names of one unit are joined with "、" and units with
// "；", and the caller passes them already joined. Without names the sentence about tools is left
// out altogether.
std::string notice(int assistants, int tools, const std::string& names) {
  std::string text = "[系统提示] 为控制上下文长度，" + std::to_string(assistants) +
                     " 条较早的助手消息与 " + std::to_string(tools) +
                     " 条工具结果已移出本次请求的上下文（本地聊天记录仍完整保留）。";
  if (!names.empty()) text += "涉及工具：" + names + "。";
  return text +
         "如果当前任务依赖被移出的内容，请用 Read/Grep/SearchCodebase 等工具重新获取，"
         "不要凭记忆断言状态。";
}

TEST(TrimTest, DropsAnAssistantTurnWithItsToolResultsAfterTheLeadingBlock) {
  Conversation messages = {
      msg("system", "You are Quenlow."),
      msg("system", "<conversation_summary>\nolder\n</conversation_summary>"),
      msg("user", "find it"),
      assistant_calling({"Read", "Grep"}),
      msg("tool", std::string(400, 'r')),
      msg("tool", std::string(400, 'g')),
      msg("user", "and now?"),
  };
  // A window of 100 allows 80 tokens, and each tool result alone costs 105, so the one unit has to
  // go. The assistant message and both results leave together, since a result without its call
  // would be left hanging.
  ASSERT_TRUE(trim_context_messages(messages, 100));
  EXPECT_EQ(shape(messages),
            (std::vector<std::string>{
                "system:You are Quenlow.",
                "system:<conversation_summary>\nolder\n</conversation_summary>",
                "system:" + notice(1, 2, "Read、Grep"), "user:find it", "user:and now?"}));
}

TEST(TrimTest, LeavesTheListAloneWithinBudgetOrWithoutDroppableMessages) {
  // "assistant" + "abcd" + 4 = 7 tokens; 80 % of 9 is 7.2, so the budget is 7.
  Conversation at_budget = {msg("assistant", "abcd")};
  ASSERT_EQ(estimate_request_tokens(at_budget), 7u);
  EXPECT_FALSE(trim_context_messages(at_budget, 9));
  EXPECT_EQ(at_budget.size(), 1u);
  // 80 % of 8 is 6.4, so the budget is 6 and the message of 7 tokens goes, even though it is the
  // only one in the list.
  EXPECT_TRUE(trim_context_messages(at_budget, 8));

  // A message without a role stands for one whose role reads as nothing.
  Conversation no_units = {msg("system", std::string(4000, 's')),
                           msg("user", std::string(4000, 'u')), msg("other", "x"), msg("", "bare")};
  const Conversation before = no_units;
  // The list is far over its budget of 8, but system and user messages and unknown roles are not
  // units. With nothing to drop, the result is false and no notice is added.
  EXPECT_FALSE(trim_context_messages(no_units, 10));
  EXPECT_EQ(shape(no_units), shape(before));
}

TEST(TrimTest, TakesUnitsOldestFirstUntilTheExcessIsCovered) {
  const Conversation base = {
      msg("system", "s"),
      msg("user", "u1"),
      msg("assistant", std::string(4000, 'a')),  // no tool_calls: a unit of its own
      msg("tool", "orphan"),                     // a lone tool result
      msg("user", "u2"),
      assistant_calling({"Bash"}),
      msg("tool", "t"),
      msg("user", "u3"),
  };
  const std::uint64_t total = estimate_request_tokens(base);

  // An excess of one token: only the oldest unit goes, however large.
  Conversation small = base;
  // Inverts the 80 % rule with whole numbers. The added 1 makes up for the rounding: a budget of
  // 10 gives a window of 13, and 80 % of 13 is 10.4, which rounds down to 10 again.
  const auto window_for_budget = [](std::uint64_t budget) { return budget * 10 / 8 + 1; };
  ASSERT_TRUE(trim_context_messages(small, window_for_budget(total - 1)));
  // The first unit alone frees about 1000 tokens, so the cut stops there. The orphan stays
  // although it follows the removed message, because that message made no calls and does not own
  // it.
  EXPECT_EQ(shape(small), (std::vector<std::string>{"system:s", "system:" + notice(1, 0, ""),
                                                    "user:u1", "tool:orphan", "user:u2",
                                                    "assistant:", "tool:t", "user:u3"}));

  // A huge excess: every unit goes, the newest assistant turn included.
  Conversation huge = base;
  // A window of 1 leaves a budget of 0, which no cut can reach, so the units run out first. The
  // call still returns true because something was removed.
  ASSERT_TRUE(trim_context_messages(huge, 1));
  EXPECT_EQ(shape(huge), (std::vector<std::string>{"system:s", "system:" + notice(2, 2, "Bash"),
                                                   "user:u1", "user:u2", "user:u3"}));
}

// The counts a caller has made already give the same cut as counting again, and they add up to
// the request's estimate; the request that leaves the cut out sends the body of the cut copy.
TEST(TrimTest, CountsMadeAlreadyGiveTheSameCut) {
  const Conversation base = {
      msg("system", "s"),    msg("user", "u1"),           assistant_calling({"Read"}),
      msg("tool", "结果一"), msg("assistant", "好的"),    msg("tool", "orphan"),
      msg("user", "u2"),     assistant_calling({"Bash"}), msg("tool", std::string(900, 't')),
  };
  const std::vector<std::uint64_t> tokens = estimate_each_message(base);
  ASSERT_EQ(tokens.size(), base.size());
  std::uint64_t sum = 0;
  for (const std::uint64_t count : tokens) sum += count;
  EXPECT_EQ(sum, estimate_request_tokens(base));
  // The list is estimated at 279 tokens, so windows of 1, 100 and 250 cause a cut, while 400, with
  // a budget of 320, does not. Both outcomes of the comparison below are thus covered.
  for (const std::uint64_t window : {1u, 100u, 250u, 400u, 100000u}) {
    const auto left_out = request_left_out(base, window, tokens);
    const auto again = trimmed_context_messages(base, window);
    ASSERT_EQ(left_out.has_value(), again.has_value()) << window;
    if (!left_out) continue;
    EXPECT_EQ(shape(records::sent_messages(base, *left_out)), shape(*again)) << window;
    const records::ChatCompletionRequest whole{*again, "m"};
    records::ChatCompletionRequest leaving_out{base, "m"};
    // The request holds only a pointer to the cut, so left_out has to live until the body has been
    // written.
    leaving_out.left_out = &*left_out;
    // Comparing the written bodies also covers fields that shape does not show, such as the tool
    // calls.
    EXPECT_EQ(records::request_body_text(leaving_out), records::request_body_text(whole)) << window;
  }
}

TEST(TrimTest, NamesToolsPerUnitAndKeepsMiddleSystemMessages) {
  // Calls without a name (no function, an empty one, a name that was no text) are not named.
  ChatCompletionMessage odd_calls = assistant_calling({"Read"});
  odd_calls.tool_calls->push_back(call_of("", "empty function"));
  odd_calls.tool_calls->push_back(call_of("", "no function"));
  odd_calls.tool_calls->push_back(call_of("", "name 5"));
  // A second call of the same tool is listed again, so the expected names hold Read twice.
  odd_calls.tool_calls->push_back(call_of("Read"));
  ChatCompletionMessage empty_calls = msg("assistant", "plan");
  // An empty list of calls differs from no list. The message is still counted as a removed
  // assistant message but adds neither a name nor an extra separator to the notice.
  empty_calls.tool_calls = std::vector<ToolCall>{};

  Conversation messages = {
      msg("user", "u"),     odd_calls,        msg("tool", "1"),
      msg("system", "mid"), msg("tool", "2"), assistant_calling({"Glob", "Grep"}),
      msg("tool", "3"),     empty_calls,      msg("tool", "4"),
      msg("user", "end"),
  };
  // The system message between two results stays in place while the results on both sides of it
  // go, which makes four tool results in all.
  ASSERT_TRUE(trim_context_messages(messages, 1));
  // No leading system block: the notice goes first.
  EXPECT_EQ(shape(messages),
            (std::vector<std::string>{"system:" + notice(3, 4, "Read、Read；Glob、Grep"), "user:u",
                                      "system:mid", "user:end"}));
}

TEST(TrimTest, AnEarlierNoticeJoinsTheLeadingBlock) {
  Conversation messages = {msg("system", "s"), msg("user", "u"), assistant_calling({"Read"}),
                           msg("tool", "t")};
  ASSERT_TRUE(trim_context_messages(messages, 1));
  messages.push_back(assistant_calling({"Write"}));
  messages.push_back(msg("tool", "w"));
  // The second cut does not rewrite the first notice. Its own notice counts just what it removed
  // itself and goes after the earlier one, as that is now the last of the leading system messages.
  ASSERT_TRUE(trim_context_messages(messages, 1));
  EXPECT_EQ(shape(messages),
            (std::vector<std::string>{"system:s", "system:" + notice(1, 1, "Read"),
                                      "system:" + notice(1, 1, "Write"), "user:u"}));
}

}  // namespace
}  // namespace quenlow::services::context
