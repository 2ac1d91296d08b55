/*
 * Checks how the token use of a chat is reported and how a compaction request is settled before it
 * reaches the runner. The usage tests put chats and messages into the database and compare the
 * answer of get_context_usage, while the image counter is called directly on messages in memory.
 * The compaction test reads the model and window back from the fixture's recorder, so no real
 * compaction takes place.
 */
#include "commands/chat_context.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "chat_fixture.h"

namespace quenlow::commands {
namespace {

using ChatContext = ChatFixture;

TEST_F(ChatContext, AnEmptyChatIsTheSystemShareAlone) {
  exec("INSERT INTO chats (id) VALUES ('c')");
  // The percentage is the total over the window: 16000 / 256000 is 6.25. A category with nothing
  // in it is left out, so only the system share is listed.
  EXPECT_EQ(invoke("get_context_usage", R"({"chatId":"c"})"),
            R"(ok {"chat_id":"c","total_tokens":16000,"window_tokens":256000,"percent":6.25,)"
            R"("message_count":0,"image_count":0,"summary_exists":false,)"
            R"("categories":[{"name":"系统","tokens":16000,"color":"#9CA3AF"}]})");
  // A window of 0 means the default of 256000, the same as leaving the key out.
  EXPECT_EQ(invoke("get_context_usage", R"({"chatId":"c","contextTokens":0})"),
            invoke("get_context_usage", R"({"chatId":"c"})"));
  // substr(3) drops the leading "ok ". The percentage is not capped at 100: 16000 tokens in a
  // window of 1000 are 1600 percent.
  EXPECT_EQ(nlohmann::json::parse(
                invoke("get_context_usage", R"({"chatId":"c","contextTokens":1000})").substr(3))
                .at("percent"),
            1600.0);
}

TEST_F(ChatContext, MessagesAfterTheMarkCountTheirTextAndImages) {
  exec("INSERT INTO chats (id) VALUES ('c')");
  add_message("c", 0, "user", R"([{"type":"text","text":"hello"}])");
  add_message("c", 1, "assistant", R"([{"type":"image_url"},{"type":"image_url"}])");
  // The total is 16000 + 17 = 16017, and 16017 / 256000 gives the percentage. The 1800 tokens for
  // the two images are listed as a category but are not part of the total.
  EXPECT_EQ(invoke("get_context_usage", R"({"chatId":"c"})"),
            R"(ok {"chat_id":"c","total_tokens":16017,"window_tokens":256000,)"
            R"("percent":6.256640625,"message_count":2,"image_count":2,"summary_exists":false,)"
            R"("categories":[{"name":"系统","tokens":16000,"color":"#9CA3AF"},)"
            R"({"name":"消息","tokens":17,"color":"#34D399"},)"
            R"({"name":"图片","tokens":1800,"color":"#FBBF24"}]})");
}

TEST_F(ChatContext, TheSummaryAndTheMarkDecideWhatCounts) {
  struct Row {
    std::string summary;  // SQL literal
    std::string expected_categories;
    bool exists;
  };
  // A summary exists when it is not empty, yet it gets a category only when it counts for tokens:
  // 'abc' exists without one, while '摘要' is listed with 2.
  const std::vector<Row> rows = {
      {"'abc'", R"([{"name":"系统","tokens":16000,"color":"#9CA3AF"}])", true},
      {"'摘要'",
       R"([{"name":"系统","tokens":16000,"color":"#9CA3AF"},{"name":"摘要","tokens":2,"color":"#A78BFA"}])",
       true},
      {"''", R"([{"name":"系统","tokens":16000,"color":"#9CA3AF"}])", false},
  };
  // The mark is inclusive: with summary_seq 1 the messages at 0 and 1 are both covered, so
  // message_count stays 0 for every summary.
  exec("INSERT INTO chats (id, summary_seq) VALUES ('c', 1)");
  add_message("c", 0, "user", R"([{"type":"image_url"}])");
  add_message("c", 1, "user", "not json");  // covered by the summary: counts nowhere
  for (const Row& row : rows) {
    exec("UPDATE chats SET context_summary = " + row.summary);
    const auto report =
        nlohmann::json::parse(invoke("get_context_usage", R"({"chatId":"c"})").substr(3));
    // Parsing the expected text and dumping it again puts its keys in the library's sorted order,
    // so the order they are written in above does not matter.
    EXPECT_EQ(report["categories"].dump(), nlohmann::json::parse(row.expected_categories).dump())
        << row.summary;
    EXPECT_EQ(report["summary_exists"], row.exists) << row.summary;
    EXPECT_EQ(report["message_count"], 0) << row.summary;
  }
}

TEST(CountImageParts, OnlyObjectsOfTheExactType) {
  db::Message a;
  // Only the first entry counts: the second differs in case, the third is a bare string and the
  // fourth has another type. The broken JSON of the other message adds nothing and raises no
  // error.
  a.parts = R"([{"type":"image_url"},{"type":"Image_url"},"image_url",{"type":"text"}])";
  db::Message b;
  b.parts = "[{";
  const std::vector<const db::Message*> messages = {&a, &b};
  EXPECT_EQ(chat::count_image_parts(messages), 1U);
}

TEST_F(ChatContext, CompactContextSettlesTheModelAndTheWindow) {
  exec("INSERT INTO chats (id) VALUES ('c')");
  struct Row {
    std::optional<std::string> stored;  // default_model
    std::string args;
    std::string model;
    std::uint64_t window;
  };
  // A model in the arguments wins over the stored default_model, and the built-in name comes last.
  // An empty argument counts as not given, but an empty stored value is used as it is, so the last
  // row expects "".
  const std::vector<Row> rows = {
      {std::nullopt, R"({"chatId":"c","model":""})", "deepseek-v4-flash", 256000},
      {"m1", R"({"chatId":"c","contextTokens":0})", "m1", 256000},
      {"m1", R"({"chatId":"c","model":"m2","contextTokens":9})", "m2", 9},
      {"", R"({"chatId":"c","model":null})", "", 256000},
  };
  for (const Row& row : rows) {
    exec("DELETE FROM app_settings");
    if (row.stored)
      exec("INSERT INTO app_settings (key, value) VALUES ('default_model', '" + *row.stored + "')");
    compactions_.clear();
    // These figures are the fixed result of the fixture's runner; the test checks how they are
    // written out, with the absent error as null.
    EXPECT_EQ(invoke("compact_context", row.args),
              R"(ok {"kind":"noop","original_tokens":16000,"new_tokens":16000,)"
              R"("freed_percent":0.0,"auto":false,"error":null})");
    ASSERT_EQ(compactions().size(), 1U) << row.args;
    EXPECT_EQ(compactions()[0].chat_id, "c");
    EXPECT_EQ(compactions()[0].model, row.model) << row.args;
    EXPECT_EQ(compactions()[0].window, row.window) << row.args;
  }
  // With this set, the fixture's runner returns an error in place of a result.
  compaction_error_ = "对话不存在";
  EXPECT_EQ(invoke("compact_context", R"({"chatId":"none"})"), "err 对话不存在");
}

}  // namespace
}  // namespace quenlow::commands
