#include "services/context/compaction.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/json/json.h"

namespace quenlow::services::context {
namespace {

db::Message stored(std::int32_t sequence, std::string role, std::string parts) {
  db::Message message;
  message.sequence = sequence;
  message.role = std::move(role);
  message.parts = std::move(parts);
  return message;
}

db::Message row(std::int32_t sequence, std::string role, const std::string& text) {
  return stored(sequence, std::move(role),
                json::dump(json::Value::array({{{"type", "text"}, {"text", text}}})));
}

db::Chat chat_with(std::optional<std::string> summary, std::optional<std::int64_t> mark) {
  db::Chat chat;
  chat.id = "chat-1";
  chat.context_summary = std::move(summary);
  chat.summary_seq = mark;
  return chat;
}

// The chat row and its messages in memory, with storage failures on demand.
class MemoryStore : public CompactionStore {
 public:
  std::optional<db::Chat> chat = chat_with(std::nullopt, std::nullopt);
  std::vector<db::Message> messages;
  std::string fail_on;  // "get_chat", "get_messages" or "store_summary"
  int stores = 0;

  std::optional<db::Chat> get_chat(const std::string&) override {
    if (fail_on == "get_chat") throw std::runtime_error("error returned from database: locked");
    return chat;
  }
  std::vector<db::Message> get_messages(const std::string&) override {
    if (fail_on == "get_messages") throw std::runtime_error("error returned from database: io");
    return messages;
  }
  void store_summary(const std::string&, const std::string& summary, std::int64_t mark) override {
    if (fail_on == "store_summary") throw std::runtime_error("error returned from database: full");
    ++stores;
    chat->context_summary = summary;
    chat->summary_seq = mark;
  }
};

// Records every body it is given and answers from a fixed reply.
struct FakePoster {
  std::variant<std::string, CompactionFailure> reply;
  std::vector<std::string> bodies;

  SummaryPoster poster() {
    return [this](const records::ChatCompletionRequest& request) {
      bodies.push_back(records::request_body_text(request));
      return reply;
    };
  }
};

std::string reply_with(const std::string& content) {
  return json::dump(json::Value{
      {"choices",
       json::Value::array({{{"message", {{"role", "assistant"}, {"content", content}}}}})}});
}

struct Emitted {
  std::string chat_id;
  CompactionResult result;
};

class CompactionTest : public ::testing::Test {
 protected:
  std::variant<CompactionResult, CompactionError> run(std::uint64_t window, bool is_auto) {
    return compact_chat_context(store_, poster_.poster(), sink(), "chat-1", "model-x", window,
                                is_auto);
  }

  CompactionEventSink sink() {
    return [this](const std::string& chat_id, const CompactionResult& result) {
      events_.push_back({chat_id, result});
    };
  }

  // Ten messages of 4000 ASCII bytes each (1008 tokens with the per-message 8).
  void add_long_history(std::int32_t first_sequence, int count = 10) {
    for (int i = 0; i < count; ++i) {
      store_.messages.push_back(row(first_sequence + i, i % 2 == 0 ? "user" : "assistant",
                                    std::string(4000, static_cast<char>('a' + i))));
    }
  }

  MemoryStore store_;
  FakePoster poster_{reply_with("  the summary \n"), {}};
  std::vector<Emitted> events_;
};

TEST_F(CompactionTest, SummarisesTheOlderMessagesAndMovesTheMark) {
  add_long_history(0);
  const auto outcome = run(8000, false);
  ASSERT_TRUE(std::holds_alternative<CompactionResult>(outcome));
  const auto& result = std::get<CompactionResult>(outcome);

  // 16000 + 10 × 1008; the keep budget 2000 holds the 4 newest only (always kept).
  EXPECT_EQ(result.kind, "success");
  EXPECT_EQ(result.original_tokens, 16000u + 10 * 1008);
  const std::uint64_t new_tokens = 2 /* "the summary" */ + 4 * 1008 + 16000;
  EXPECT_EQ(result.new_tokens, new_tokens);
  EXPECT_DOUBLE_EQ(result.freed_percent, static_cast<double>(26080 - new_tokens) / 26080.0 * 100.0);
  EXPECT_FALSE(result.is_auto);
  EXPECT_FALSE(result.error);

  ASSERT_EQ(store_.stores, 1);
  EXPECT_EQ(store_.chat->context_summary, "the summary");
  EXPECT_EQ(store_.chat->summary_seq, 5);  // the newest summarised message

  ASSERT_EQ(poster_.bodies.size(), 1u);
  const json::Value body = json::parse(poster_.bodies[0]);
  EXPECT_EQ(body["temperature"], 0.3);
  EXPECT_EQ(body["max_tokens"], 4096);
  EXPECT_EQ(body["model"], "model-x");
  EXPECT_EQ(body["stream"], false);
  const std::string transcript = body["messages"][1]["content"];
  EXPECT_TRUE(transcript.starts_with("[用户] " + std::string(4000, 'a') + "\n\n[助手] b"));
  EXPECT_NE(transcript.find("[助手] " + std::string(4000, 'f') + "\n\n"), std::string::npos);
  EXPECT_EQ(transcript.find(std::string(4000, 'g')), std::string::npos);

  ASSERT_EQ(events_.size(), 1u);
  EXPECT_EQ(events_[0].chat_id, "chat-1");
  EXPECT_EQ(events_[0].result.kind, "success");
}

TEST_F(CompactionTest, ASecondRunFoldsInTheOldSummary) {
  store_.chat = chat_with(std::string(400, 'o'), 9);
  add_long_history(0, 4);   // covered by the mark
  add_long_history(10, 6);  // after it
  const auto outcome = run(8000, true);
  const auto& result = std::get<CompactionResult>(outcome);
  EXPECT_EQ(result.kind, "success");
  EXPECT_TRUE(result.is_auto);
  // The old summary counts before, not after.
  EXPECT_EQ(result.original_tokens, 16000u + 100 + 6 * 1008);
  EXPECT_EQ(result.new_tokens, 2u + 4 * 1008 + 16000);
  EXPECT_EQ(store_.chat->summary_seq, 11);

  const std::string transcript = json::parse(poster_.bodies.at(0))["messages"][1]["content"];
  EXPECT_EQ(transcript, "<早期对话摘要>\n" + std::string(400, 'o') +
                            "\n</早期对话摘要>\n\n[用户] " + std::string(4000, 'a') +
                            "\n\n[助手] " + std::string(4000, 'b') + "\n\n");
}

TEST_F(CompactionTest, NoopsAreEmittedAndLeaveTheRowAlone) {
  struct NoopCase {
    std::string name;
    std::optional<db::Chat> chat;
    int messages;
    std::uint64_t window;
    bool is_auto;
    std::uint64_t tokens;
  };
  const std::vector<NoopCase> cases = {
      {"nothing after the mark", chat_with("old summary", 9), 10, 100, true, 16000},
      {"four messages, manual", chat_with(std::nullopt, std::nullopt), 4, 10, false,
       16000 + 4 * 1008},
      {"four messages, auto", chat_with(std::nullopt, std::nullopt), 4, 10, true, 16000 + 4 * 1008},
      {"manual below 40 %", chat_with(std::nullopt, std::nullopt), 10, 100000, false,
       16000 + 10 * 1008},
      {"all fits the keep budget", chat_with(std::nullopt, std::nullopt), 10, 100000, true,
       16000 + 10 * 1008},
  };
  for (const auto& c : cases) {
    store_ = MemoryStore{};
    store_.chat = c.chat;
    add_long_history(0, c.messages);
    events_.clear();
    poster_.bodies.clear();
    const auto outcome = run(c.window, c.is_auto);
    ASSERT_TRUE(std::holds_alternative<CompactionResult>(outcome)) << c.name;
    const auto& result = std::get<CompactionResult>(outcome);
    EXPECT_EQ(result.kind, "noop") << c.name;
    EXPECT_EQ(result.original_tokens, c.tokens) << c.name;
    EXPECT_EQ(result.new_tokens, c.tokens) << c.name;
    EXPECT_EQ(result.freed_percent, 0) << c.name;
    EXPECT_EQ(result.is_auto, c.is_auto) << c.name;
    EXPECT_TRUE(poster_.bodies.empty()) << c.name;
    EXPECT_EQ(store_.stores, 0) << c.name;
    ASSERT_EQ(events_.size(), 1u) << c.name;
    EXPECT_EQ(events_[0].result.kind, "noop") << c.name;
  }
}

TEST_F(CompactionTest, FailuresOfTheSummaryAreEmittedAndChangeNothing) {
  const std::vector<std::pair<std::variant<std::string, CompactionFailure>, std::string>> cases = {
      {CompactionFailure{"未登录，请先登录账号"}, "未登录，请先登录账号"},
      {CompactionFailure{"请求服务端失败: Couldn't connect"}, "请求服务端失败: Couldn't connect"},
      {std::string("not json"), "解析响应失败: expected ident at line 1 column 2"},
      {reply_with(" \n\t "), "摘要模型返回空内容，请稍后重试"},
      {std::string(R"({"choices":[]})"), "摘要模型返回空内容，请稍后重试"},
      {std::string(R"({"choices":[{"message":{"content":5}}]})"), "摘要模型返回空内容，请稍后重试"},
      {std::string(R"({"choices":[{"message":{}}]})"), "摘要模型返回空内容，请稍后重试"},
      {std::string(R"({"choices":[{}]})"), "摘要模型返回空内容，请稍后重试"},
      {std::string("[]"), "摘要模型返回空内容，请稍后重试"},
  };
  for (const auto& [reply, message] : cases) {
    store_ = MemoryStore{};
    add_long_history(0);
    events_.clear();
    poster_.reply = reply;
    const auto outcome = run(8000, true);
    ASSERT_TRUE(std::holds_alternative<CompactionResult>(outcome)) << message;
    const auto& result = std::get<CompactionResult>(outcome);
    EXPECT_EQ(result.kind, "failure");
    EXPECT_EQ(result.error, message);
    EXPECT_EQ(result.original_tokens, result.new_tokens);
    EXPECT_EQ(result.freed_percent, 0);
    EXPECT_EQ(store_.stores, 0);
    EXPECT_EQ(store_.chat->summary_seq, std::nullopt);
    ASSERT_EQ(events_.size(), 1u);
    EXPECT_EQ(events_[0].result.error, message);
  }
}

TEST_F(CompactionTest, StorageProblemsEndTheRunWithoutAnEvent) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"get_chat", "error returned from database: locked"},
      {"get_messages", "error returned from database: io"},
      {"store_summary", "error returned from database: full"},
      {"missing chat", "对话不存在"},
  };
  for (const auto& [fail_on, text] : cases) {
    store_ = MemoryStore{};
    add_long_history(0);
    store_.fail_on = fail_on;
    if (fail_on == "missing chat") store_.chat.reset();
    events_.clear();
    const auto outcome = run(8000, true);
    ASSERT_TRUE(std::holds_alternative<CompactionError>(outcome)) << fail_on;
    EXPECT_EQ(std::get<CompactionError>(outcome).message, text);
    EXPECT_TRUE(events_.empty()) << fail_on;
  }
}

TEST(CompactionPlanTest, ThresholdAndKeepWalk) {
  // 16000 + 10 × 1008 = 26080 before the old summary.
  std::vector<db::Message> rows;
  for (int i = 0; i < 10; ++i) rows.push_back(row(i, "user", std::string(4000, 'x')));
  std::vector<const db::Message*> recent;
  for (const auto& r : rows) recent.push_back(&r);

  // A manual run at exactly 40 % proceeds; one token less is a noop. An automatic one proceeds.
  const std::string to_40 = std::string(4 * (40000 - 26080), 's');
  const std::string to_39999 = std::string(4 * (39999 - 26080), 's');
  EXPECT_EQ(plan_compaction(recent, to_39999, 100000, false).kept_tokens, 0u);
  EXPECT_EQ(plan_compaction(recent, to_40, 100000, false).kept_tokens, 10080u);
  EXPECT_EQ(plan_compaction(recent, to_39999, 100000, true).kept_tokens, 10080u);
  EXPECT_EQ(plan_compaction(recent, to_40, 100000, false).original_tokens, 40000u);

  // The walk stops at the first message that fits neither rule: budget 2500 keeps the four
  // newest, then the budget is spent.
  const CompactionPlan tight = plan_compaction(recent, "", 10000, true);
  EXPECT_EQ(tight.split, 6u);
  EXPECT_EQ(tight.kept_tokens, 4u * 1008);
  // A budget of 5 × 1008 keeps one more.
  EXPECT_EQ(plan_compaction(recent, "", 20160, true).split, 5u);
  // No skipping ahead to a smaller message once one failed.
  std::vector<db::Message> mixed = rows;
  mixed[4] = row(4, "user", "tiny");
  std::vector<const db::Message*> mixed_recent;
  for (const auto& r : mixed) mixed_recent.push_back(&r);
  EXPECT_EQ(plan_compaction(mixed_recent, "", 10000, true).split, 6u);
  EXPECT_EQ(plan_compaction({}, "summary", 10000, true).original_tokens, 16000u);
}

TEST(CompactionTextTest, RequestTranscriptPayloadAndSummaryMessage) {
  EXPECT_EQ(
      summary_request_body("m", "t"),
      R"({"max_tokens":4096,"messages":[{"content":"你是对话压缩助手。请把下面这段对话转录压缩成一份结构化的中文摘要，保留：1) 用户的目标与需求；2) 已确认的关键决策与约束；3) 重要结论与交付物（含文件路径）；4) 未完成事项与下一步。剔除寒暄、重复内容与中间过程。直接输出摘要内容，不要任何解释或前缀。","role":"system"},{"content":"t","role":"user"}],"model":"m","stream":false,"temperature":0.3})");

  const std::vector<db::Message> rows = {row(1, "user", "question"), row(2, "assistant", "answer"),
                                         stored(3, "tool", "[]"),
                                         stored(4, "user", R"([{"type":"image_url"}])")};
  const std::vector<const db::Message*> all = {&rows[0], &rows[1], &rows[2], &rows[3]};
  EXPECT_EQ(compaction_transcript(all, ""),
            "[用户] question\n\n[助手] answer\n\n[工具] \n\n[用户] （1 张图片）\n\n");

  const CompactionResult result{"success", 100000, 30000, 70.0, true, std::nullopt};
  EXPECT_EQ(
      json::write(result),
      R"({"kind":"success","original_tokens":100000,"new_tokens":30000,"freed_percent":70.0,"auto":true,"error":null})");
  EXPECT_EQ(
      json::write(context_compacted_event("c1", result)),
      R"({"auto":true,"chat_id":"c1","error":null,"freed_percent":70.0,"kind":"success","new_tokens":30000,"original_tokens":100000})");

  EXPECT_EQ(
      json::write(summary_system_message("S")),
      R"({"content":"<conversation_summary>\n以下是本次对话早期内容的压缩摘要，更早的对话细节已省略；请结合本摘要与近期消息继续工作：\nS\n</conversation_summary>","role":"system"})");
}

TEST(CompactionTextTest, FreedPercent) {
  EXPECT_DOUBLE_EQ(freed_percent(100000, 30000), 70.0);
  EXPECT_EQ(freed_percent(100, 100), 0);
  EXPECT_EQ(freed_percent(100, 150), 0);
  EXPECT_EQ(freed_percent(0, 0), 0);
  EXPECT_EQ(freed_percent(100000, 1), 99);
}

TEST(CompactionTextTest, MessagesAfterMark) {
  const std::vector<db::Message> rows = {row(-3, "user", "a"), row(0, "user", "b"),
                                         row(7, "assistant", "c"), row(8, "user", "d")};
  const auto after = messages_after_mark(rows, 7);
  ASSERT_EQ(after.size(), 1u);
  EXPECT_EQ(after[0], &rows[3]);
  EXPECT_EQ(messages_after_mark(rows, -1).size(), 3u);
  EXPECT_EQ(messages_after_mark(rows, -4).size(), 4u);
}

}  // namespace
}  // namespace quenlow::services::context
