#include "services/context/compaction_store.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "db/init/init_db.h"
#include "db/queries.h"
#include "db/test_support.h"
#include "support/json/json.h"

namespace quenlow::services::context {
namespace {

std::string text_parts(const std::string& text) {
  return json::dump(json::Value::array({{{"type", "text"}, {"text", text}}}));
}

class PoolCompactionStoreTest : public ::testing::Test {
 protected:
  // A chat with `count` long messages numbered from `first`.
  void add_messages(std::int32_t first, int count) {
    for (int i = 0; i < count; ++i) {
      db::queries::NewMessage message;
      message.message_id = chat_.id + "-" + std::to_string(first + i);
      message.chat_id = chat_.id;
      message.sequence = first + i;
      message.role = i % 2 == 0 ? "user" : "assistant";
      message.parts = text_parts(std::string(4000, static_cast<char>('a' + i % 26)));
      db::queries::insert_message(pool_, message);
    }
  }

  std::variant<CompactionResult, CompactionError> compact(const std::string& chat_id,
                                                          const std::string& summary) {
    const SummaryPoster poster = [&](const records::ChatCompletionRequest& request) {
      bodies_.push_back(records::request_body_text(request));
      return std::variant<std::string, CompactionFailure>(json::dump(
          json::Value{{"choices", json::Value::array({{{"message", {{"content", summary}}}}})}}));
    };
    return compact_chat_context(store_, poster, nullptr, chat_id, "m", 8000, true);
  }

  db::testing::TempDir dir_;
  db::Pool pool_ = db::init::init_db(dir_.path());
  db::Chat chat_ = db::queries::create_chat(pool_, std::nullopt, std::nullopt, std::nullopt);
  PoolCompactionStore store_{pool_};
  std::vector<std::string> bodies_;
};

TEST_F(PoolCompactionStoreTest, StoresTheSummaryAndMovesTheMarkForward) {
  add_messages(0, 10);
  ASSERT_EQ(std::get<CompactionResult>(compact(chat_.id, "first")).kind, "success");
  auto chat = db::queries::get_chat(pool_, chat_.id);
  EXPECT_EQ(chat->context_summary, "first");
  EXPECT_EQ(chat->summary_seq, 5);

  // Six more messages: the messages 6 to 9 and 10 to 11 are summarised, folding in "first".
  add_messages(10, 6);
  ASSERT_EQ(std::get<CompactionResult>(compact(chat_.id, "second")).kind, "success");
  chat = db::queries::get_chat(pool_, chat_.id);
  EXPECT_EQ(chat->context_summary, "second");
  EXPECT_EQ(chat->summary_seq, 11);
  const std::string transcript = json::parse(bodies_.at(1))["messages"][1]["content"];
  EXPECT_TRUE(transcript.starts_with("<早期对话摘要>\nfirst\n</早期对话摘要>\n\n[用户] "));
  EXPECT_EQ(db::queries::get_messages(pool_, chat_.id).size(), 16u);  // nothing is deleted
}

TEST_F(PoolCompactionStoreTest, AnUnknownChatAndStorageErrorsEndTheRun) {
  const auto missing = compact("no-such-chat", "x");
  ASSERT_TRUE(std::holds_alternative<CompactionError>(missing));
  EXPECT_EQ(std::get<CompactionError>(missing).message, "对话不存在");

  pool_.acquire()->execute("DROP TABLE messages");
  const auto broken = compact(chat_.id, "x");
  ASSERT_TRUE(std::holds_alternative<CompactionError>(broken));
  EXPECT_EQ(std::get<CompactionError>(broken).message,
            "error returned from database: no such table: messages");
  EXPECT_TRUE(bodies_.empty());
}

}  // namespace
}  // namespace quenlow::services::context
