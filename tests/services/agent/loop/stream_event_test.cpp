/*
 * Checks how parsed stream events build up a model reply. Each event is read from JSON and applied
 * to the reply, and its text goes to a sink that records the order of the deltas. An event with an
 * error yields a message instead, which a second function can turn into a text for the user.
 * Fragments of tool calls are merged into a table whose state must last over all fragments of one
 * reply.
 */
#include "services/agent/loop/stream_event.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "services/agent/loop/upstream_error.h"
#include "support/json/io.h"

namespace quenlow::services::agent {
namespace {

struct Recorded {
  std::vector<std::string> deltas;  // "c:text" or "r:text", in order

  // The callbacks hold a pointer to this object, so it must outlive the sink and stay where it is.
  DeltaSink sink() {
    return {[this](std::string_view text) { deltas.push_back("c:" + std::string(text)); },
            [this](std::string_view text) { deltas.push_back("r:" + std::string(text)); }};
  }
};

// Returns the error message of the event, or nullopt. The fragment state is new on every call, so
// this helper suits events without tool calls; merge_all below keeps one state instead.
std::optional<std::string> apply(const char* event, ModelReply& answer, Recorded& recorded) {
  FragmentState fragments;
  return apply_stream_event(json::read_lenient<records::ChatCompletionReply>(event), answer,
                            fragments, recorded.sink());
}

TEST(ApplyStreamEvent, ContentComesBeforeReasoningAndEmptyDeltasSendNothing) {
  ModelReply answer;
  Recorded recorded;
  apply(R"({"choices":[{"delta":{"reasoning_content":"think","content":"say"}}]})", answer,
        recorded);
  apply(R"({"choices":[{"delta":{"content":""}}]})", answer, recorded);
  // Two choices in one event: the first is used and the second is ignored.
  apply(R"({"choices":[{"delta":{"content":"more"}},{"delta":{"content":"ignored"}}]})", answer,
        recorded);
  // The empty delta between the two others left no entry, and "say" precedes "think" although the
  // JSON has them the other way round.
  EXPECT_EQ(recorded.deltas, (std::vector<std::string>{"c:say", "r:think", "c:more"}));
  EXPECT_EQ(answer.content, "saymore");
  EXPECT_EQ(answer.reasoning, "think");
}

TEST(ApplyStreamEvent, KeepsTheLastRealFinishReason) {
  struct Case {
    const char* event;
    const char* finish;
  };
  // The rows depend on their order because they share one reply. The first sets "length"; null,
  // the string "null" and the empty string must leave it alone; "stop" then replaces it.
  const std::vector<Case> cases = {
      {R"({"choices":[{"finish_reason":"length"}]})", "length"},
      {R"({"choices":[{"finish_reason":null}]})", "length"},
      {R"({"choices":[{"finish_reason":"null"}]})", "length"},
      {R"({"choices":[{"finish_reason":""}]})", "length"},
      {R"({"choices":[{"finish_reason":"stop"}]})", "stop"},
  };
  ModelReply answer;
  Recorded recorded;
  for (const Case& row : cases) {
    apply(row.event, answer, recorded);
    EXPECT_EQ(answer.finish_reason, row.finish) << row.event;
  }
}

TEST(ApplyStreamEvent, TakesUsageOnlyWhenBothCountsAreNonNegativeIntegers) {
  struct Case {
    const char* event;
    std::optional<std::pair<std::uint32_t, std::uint32_t>> usage;
  };
  // A usage member counts with or without choices beside it. A negative, fractional or missing
  // count discards the whole pair. Large counts are cut to 32 bits: 4294967297 is 2^32 + 1 and
  // becomes 1.
  const std::vector<Case> cases = {
      {R"({"usage":{"prompt_tokens":11,"completion_tokens":7}})", std::pair{11U, 7U}},
      {R"({"choices":[],"usage":{"prompt_tokens":1,"completion_tokens":2}})", std::pair{1U, 2U}},
      {R"({"usage":{"prompt_tokens":-1,"completion_tokens":7}})", std::nullopt},
      {R"({"usage":{"prompt_tokens":1.5,"completion_tokens":7}})", std::nullopt},
      {R"({"usage":{"prompt_tokens":1}})", std::nullopt},
      {R"({"usage":null})", std::nullopt},
      {R"({"usage":{"prompt_tokens":4294967297,"completion_tokens":0}})", std::pair{1U, 0U}},
  };
  for (const Case& row : cases) {
    // A new reply for each row, so usage from an earlier row cannot hide a rejected one.
    ModelReply answer;
    Recorded recorded;
    apply(row.event, answer, recorded);
    ASSERT_EQ(answer.last_usage.has_value(), row.usage.has_value()) << row.event;
    if (row.usage) {
      EXPECT_EQ(answer.last_usage->prompt_tokens, row.usage->first) << row.event;
      EXPECT_EQ(answer.last_usage->completion_tokens, row.usage->second) << row.event;
    }
  }
}

TEST(ApplyStreamEvent, AnErrorMemberStopsTheEvent) {
  struct Case {
    const char* event;
    const char* message;
  };
  // The mere presence of the error member ends the event, even when it is null. If it holds no
  // message string, a fixed text takes its place. The first row also has a content delta, which
  // must not be applied.
  const std::vector<Case> cases = {
      {R"({"error":{"message":"rate limited"},"choices":[{"delta":{"content":"x"}}]})",
       "rate limited"},
      {R"({"error":"plain"})", "上游返回错误"},
      {R"({"error":null})", "上游返回错误"},
      {R"({"error":{"message":5}})", "上游返回错误"},
  };
  for (const Case& row : cases) {
    ModelReply answer;
    Recorded recorded;
    EXPECT_EQ(apply(row.event, answer, recorded), std::optional<std::string>(row.message));
    EXPECT_TRUE(answer.content.empty());
    // Nothing may reach the sink either, since a delta already sent could not be taken back.
    EXPECT_TRUE(recorded.deltas.empty());
  }
}

TEST(ClassifyStreamError, SortsByCaseSensitiveSubstrings) {
  // Crowding is tested before quota, so "rate and quota" counts as crowded. "Rate limit" with a
  // capital matches nothing and comes back unchanged, as does any text without a known word.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"rate limit reached", "当前模型拥挤，请稍后重试"},
      {"HTTP 429", "当前模型拥挤，请稍后重试"},
      {"服务拥挤", "当前模型拥挤，请稍后重试"},
      {"Rate limit", "Rate limit"},
      {"quota exceeded", "当前模型额度不足，请更换模型或联系管理员充值"},
      {"insufficient balance", "当前模型额度不足，请更换模型或联系管理员充值"},
      {"额度用完", "当前模型额度不足，请更换模型或联系管理员充值"},
      {"余额不足", "当前模型额度不足，请更换模型或联系管理员充值"},
      {"rate and quota", "当前模型拥挤，请稍后重试"},
      {"upstream broke", "upstream broke"},
  };
  for (const auto& [message, text] : cases) EXPECT_EQ(classify_stream_error(message), text);
}

// Fragments as the stream sends them, applied in order to one table.
ToolCallTable merge_all(const std::vector<const char*>& fragments) {
  ToolCallTable table;
  // One state for the whole sequence: it carries the last id seen, which a fragment with neither
  // id nor index needs to find its call.
  FragmentState state;
  for (const char* fragment : fragments) {
    merge_tool_call_fragment(table, json::read_lenient<records::ReplyToolCall>(fragment), state);
  }
  return table;
}

struct FragmentCase {
  const char* name;
  std::vector<const char*> fragments;
  // An ordered map keeps the expected entries independent of the order in which the fragments
  // came.
  std::map<std::uint64_t, std::vector<std::string>> table;  // key -> {id, name, arguments}
};

class ToolCallFragments : public testing::TestWithParam<FragmentCase> {};

TEST_P(ToolCallFragments, MergeIntoTheTable) {
  std::map<std::uint64_t, std::vector<std::string>> got;
  for (const auto& [key, call] : merge_all(GetParam().fragments)) {
    // Reduces each call to plain strings, so the whole table can be compared and printed in one
    // step.
    got[key] = {call.id, call.name, call.arguments};
  }
  EXPECT_EQ(got, GetParam().table);
}

// An id decides before an index does. A new id B at the taken index 0 moves to key 1, while the
// known id A sent with index 1 still goes to key 0. Arguments that begin with all the text so far
// replace it: {"a" followed by {"a":1} gives {"a":1}. Anything else is appended, so {"n":1 then 1
// then } gives {"n":11}. A name equal to the present one is dropped, and another is appended: Re,
// Re, ad gives Read.
INSTANTIATE_TEST_SUITE_P(
    Cases, ToolCallFragments,
    testing::Values(
        FragmentCase{"fragments_of_one_call",
                     {R"({"index":0,"id":"A","function":{"name":"Read","arguments":"{\"pa"}})",
                      R"({"index":0,"function":{"arguments":"th\":1}"}})"},
                     {{0, {"A", "Read", "{\"path\":1}"}}}},
        FragmentCase{"different_id_at_a_taken_index",
                     {R"({"index":0,"id":"A","function":{"name":"Read"}})",
                      R"({"index":0,"id":"B","function":{"name":"Glob"}})"},
                     {{0, {"A", "Read", ""}}, {1, {"B", "Glob", ""}}}},
        FragmentCase{"known_id_wins_over_index",
                     {R"({"index":0,"id":"A","function":{"name":"Read"}})",
                      R"({"index":1,"id":"A","function":{"arguments":"{}"}})"},
                     {{0, {"A", "Read", "{}"}}}},
        FragmentCase{"no_id_no_index_goes_to_the_last_id",
                     {R"({"index":3,"id":"A","function":{"name":"Read"}})",
                      R"({"function":{"arguments":"{}"}})"},
                     {{3, {"A", "Read", "{}"}}}},
        FragmentCase{"no_id_no_index_without_any_id_goes_to_zero",
                     {R"({"function":{"name":"Read","arguments":"{}"}})"},
                     {{0, {"", "Read", "{}"}}}},
        FragmentCase{"repeated_whole_text_replaces",
                     {R"({"index":0,"id":"A","function":{"arguments":"{\"a\""}})",
                      R"({"index":0,"function":{"arguments":"{\"a\":1}"}})"},
                     {{0, {"A", "", "{\"a\":1}"}}}},
        // A fragment equal to the end of the text so far is real text, not a repeat.
        FragmentCase{"fragment_equal_to_the_end_is_appended",
                     {R"({"index":0,"id":"A","function":{"arguments":"{\"n\":1"}})",
                      R"({"index":0,"function":{"arguments":"1"}})",
                      R"({"index":0,"function":{"arguments":"}"}})"},
                     {{0, {"A", "", "{\"n\":11}"}}}},
        FragmentCase{
            "equal_name_dropped_other_name_appended",
            {R"({"index":0,"id":"A","function":{"name":"Re"}})",
             R"({"index":0,"function":{"name":"Re"}})", R"({"index":0,"function":{"name":"ad"}})"},
            {{0, {"A", "Read", ""}}}},
        FragmentCase{"id_at_an_index_whose_entry_has_none",
                     {R"({"index":0,"function":{"name":"Read"}})",
                      R"({"index":0,"id":"A","function":{"arguments":"{}"}})"},
                     {{0, {"A", "Read", "{}"}}}}),
    [](const testing::TestParamInfo<FragmentCase>& param_info) { return param_info.param.name; });

}  // namespace
}  // namespace quenlow::services::agent
