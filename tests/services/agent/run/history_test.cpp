/*
 * Checks how the stored rows of a chat become the messages that a model receives.
 * messages_from_rows converts rows newer than a summary mark, and build_history_messages starts
 * from the database, placing the system prompt and any summary before those rows. The smaller
 * helpers decide when user texts merge into one message and how reasoning and text become parts.
 * Results are mostly compared as JSON text, so key order and line breaks count.
 */
#include "services/agent/run/history.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "db/init/init_db.h"
#include "db/queries.h"
#include "db/test_support.h"
#include "services/agent/run/agent_error.h"
#include "support/json/json.h"

namespace quenlow::services::agent {
namespace {

// Sets only the sequence, role and parts, which are what the conversion cases vary; the other
// fields keep their defaults.
db::Message row(std::int32_t sequence, std::string role, std::string parts) {
  db::Message message;
  message.sequence = sequence;
  message.role = std::move(role);
  message.parts = std::move(parts);
  return message;
}

// Writes one JSON object per line with a line break after each, so an expected text ends in "\n"
// and an empty conversation gives "".
std::string dumped(const Conversation& messages) {
  std::string out;
  for (const records::ChatCompletionMessage& message : messages) out += json::write(message) + "\n";
  return out;
}

Conversation from_rows(const std::vector<db::Message>& rows, std::int64_t mark, bool images) {
  Conversation messages;
  messages_from_rows(messages, rows, mark, images);
  return messages;
}

constexpr const char* kImage = R"({"type":"image_url","image_url":{"url":"data:x"}})";

// Only text, reasoning and, on request, images survive the rebuild. Tool calls are dropped, and a
// row that held nothing else yields no message.
TEST(MessagesFromRows, RebuildsTextAndReasoningOnly) {
  struct Case {
    const char* name;
    std::vector<db::Message> rows;
    std::int64_t mark;
    bool images;
    std::string expected;
  };
  // Mark -1 hides nothing because the sequences start at 0; mark 7 drops row 7 and keeps row 8.
  // Text parts of one assistant row are joined by a line break and those of one user row directly
  // ("ab"), while two user rows in a row merge into "a\nb". An image without text still gets an
  // empty text part before it. Parts that are not JSON, or not an array, are skipped without an
  // error.
  const std::vector<Case> cases = {
      {"assistant_text_parts_join_by_line",
       {row(0, "assistant", R"([{"type":"text","text":"a"},{"type":"text","text":"b"}])")},
       -1,
       true,
       R"({"content":"a\nb","role":"assistant"})"
       "\n"},
      {"reasoning_and_tool_use_only",
       {row(0, "assistant",
            R"([{"type":"reasoning","reasoning":"r"},{"type":"tool_use","name":"Read"}])")},
       -1,
       true,
       R"({"content":"","reasoning_content":"r","role":"assistant"})"
       "\n"},
      {"tool_use_only_disappears", {row(0, "assistant", R"([{"type":"tool_use"}])")}, -1, true, ""},
      {"user_text_parts_concatenate",
       {row(0, "user", R"([{"type":"text","text":"a"},{"type":"text","text":"b"}])")},
       -1,
       true,
       R"({"content":"ab","role":"user"})"
       "\n"},
      {"two_user_rows_merge",
       {row(0, "user", R"([{"type":"text","text":"a"}])"),
        row(1, "user", R"([{"type":"text","text":"b"}])")},
       -1,
       true,
       R"({"content":"a\nb","role":"user"})"
       "\n"},
      {"image_included",
       {row(0, "user", std::string(R"([{"type":"text","text":"see"},)") + kImage + "]")},
       -1,
       true,
       R"({"content":[{"text":"see","type":"text"},{"image_url":{"url":"data:x"},"type":"image_url"}],"role":"user"})"
       "\n"},
      {"image_left_out",
       {row(0, "user", std::string(R"([{"type":"text","text":"see"},)") + kImage + "]")},
       -1,
       false,
       R"({"content":"see","role":"user"})"
       "\n"},
      {"image_only",
       {row(0, "user", std::string("[") + kImage + "]")},
       -1,
       true,
       R"({"content":[{"text":"","type":"text"},{"image_url":{"url":"data:x"},"type":"image_url"}],"role":"user"})"
       "\n"},
      {"unreadable_parts", {row(0, "user", "not json"), row(1, "assistant", "{}")}, -1, true, ""},
      {"summary_hides_covered_rows",
       {row(7, "user", R"([{"type":"text","text":"old"}])"),
        row(8, "user", R"([{"type":"text","text":"new"}])")},
       7,
       true,
       R"({"content":"new","role":"user"})"
       "\n"},
      {"non_string_text_ignored",
       {row(0, "assistant", R"([{"type":"text","text":5},{"type":"text","text":"ok"}])")},
       -1,
       true,
       R"({"content":"ok","role":"assistant"})"
       "\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(dumped(from_rows(c.rows, c.mark, c.images)), c.expected) << c.name;
  }
}

// Five calls and one direct push leave five messages, because only "b" finds a user message with
// plain, non-empty text to join.
TEST(PushUserText, MergesOnlyIntoAUserMessageWithText) {
  Conversation messages;
  push_user_text(messages, "a");
  push_user_text(messages, "b");
  push_user_message(messages, "c", {records::ImageUrl{"data:x"}});
  // The last message is a user message too, but its content is a list of parts, so "d" starts a
  // new one.
  push_user_text(messages, "d");
  messages.push_back(records::user_message(""));
  // The message before is an empty text, so "e" is not appended to it.
  push_user_text(messages, "e");
  EXPECT_EQ(
      dumped(messages),
      R"({"content":"a\nb","role":"user"})"
      "\n"
      R"({"content":[{"text":"c","type":"text"},{"image_url":{"url":"data:x"},"type":"image_url"}],"role":"user"})"
      "\n"
      R"({"content":"d","role":"user"})"
      "\n"
      R"({"content":"","role":"user"})"
      "\n"
      R"({"content":"e","role":"user"})"
      "\n");
}

// The text has to fill the whole message or start right after a line break. That way a text that
// merely ends with the same letters is not taken for a repeat.
TEST(MessageEndsWithText, NeedsTheWholeTextOrALineBeforeIt) {
  const records::ChatCompletionMessage text = records::user_message("abc\nxyz");
  records::ChatCompletionMessage parts = records::user_message("");
  parts.content = std::vector<records::ContentPart>{records::TextPart{"q\nxyz"}};
  records::ChatCompletionMessage empty_parts = records::user_message("");
  // A list without any part has no last text to compare, and must give false just like the null
  // pointer below.
  empty_parts.content = std::vector<records::ContentPart>{};
  EXPECT_TRUE(message_ends_with_text(&text, "xyz"));
  EXPECT_TRUE(message_ends_with_text(&text, "abc\nxyz"));
  // "abc\nxyz" does end in "yz", but the character before it is "x" and not a line break.
  EXPECT_FALSE(message_ends_with_text(&text, "yz"));
  EXPECT_TRUE(message_ends_with_text(&parts, "xyz"));
  EXPECT_FALSE(message_ends_with_text(&empty_parts, "xyz"));
  EXPECT_FALSE(message_ends_with_text(nullptr, "xyz"));
}

TEST(TextParts, ReasoningComesFirstAndEmptyTextsAreSkipped) {
  records::MessageParts parts;
  push_text_parts(parts, "r", "t");
  // Two empty strings add no parts, so the size stays at 2.
  push_text_parts(parts, "", "");
  ASSERT_EQ(parts.size(), 2U);
  EXPECT_EQ(json::write(parts[0]), R"({"reasoning":"r","type":"reasoning"})");
  EXPECT_EQ(json::write(parts[1]), R"({"text":"t","type":"text"})");
  std::string target;
  append_line(target, "a");
  // An empty line is ignored, otherwise the result would be "a\n\nb".
  append_line(target, "");
  append_line(target, "b");
  EXPECT_EQ(target, "a\nb");
}

// Opens a fresh database with one chat for each test. dir_ is declared before pool_ because the
// pool is opened from its path.
class BuildHistory : public testing::Test {
 protected:
  BuildHistory() : pool_(db::init::init_db(dir_.path())) {
    // Done in the body because the pool must be open before a chat can be inserted; the id of the
    // new row is kept for the later calls.
    chat_id_ = db::queries::create_chat(pool_, std::nullopt, std::nullopt, std::nullopt).id;
  }

  // Stores the text twice, as a single JSON text part and as plain text in the last field. The row
  // id is made from the sequence, so a test should use each sequence once.
  void add(std::int32_t sequence, const char* role, const char* text) {
    db::queries::insert_message(
        pool_,
        {"m" + std::to_string(sequence), chat_id_, std::nullopt, sequence, role,
         json::dump(json::Value::array({{{"type", "text"}, {"text", text}}})), std::nullopt, text});
  }

  db::testing::TempDir dir_;
  db::Pool pool_;
  std::string chat_id_;
};

TEST_F(BuildHistory, StartsWithTheSystemPromptThenTheSummaryAndTheLaterRows) {
  add(7, "user", "old");
  add(8, "assistant", "answer");
  AgentRunOptions options;
  options.system_prompt = "you are helpful";
  History plain = build_history_messages(chat_id_, pool_, options);
  // A chat without a summary has mark -1, so both rows are turned into messages.
  EXPECT_EQ(plain.summary_mark, -1);
  EXPECT_EQ(plain.rows.size(), 2U);
  EXPECT_EQ(dumped(plain.messages), R"({"content":"you are helpful","role":"system"})"
                                    "\n"
                                    R"({"content":"old","role":"user"})"
                                    "\n"
                                    R"({"content":"answer","role":"assistant"})"
                                    "\n");

  // Sets the summary directly with SQL over a separate connection to the same file; the next build
  // has to read it from there. Sequence 7 is the last row the summary covers.
  db::testing::open_connection(pool_.file())
      ->execute("UPDATE chats SET context_summary = 'S', summary_seq = 7 WHERE id = '" + chat_id_ +
                "'");
  History summarised = build_history_messages(chat_id_, pool_, options);
  EXPECT_EQ(summarised.summary_mark, 7);
  // The three messages are the prompt, the summary and row 8; row 7 is left out because the
  // summary stands for it.
  ASSERT_EQ(summarised.messages.size(), 3U);
  EXPECT_EQ(summarised.messages[1].role, "system");
  EXPECT_NE(records::content_text(summarised.messages[1])->find("S"), std::string::npos);
  EXPECT_EQ(*records::content_text(summarised.messages[2]), "answer");

  // Only the text is emptied and summary_seq stays 7. Row 7 therefore stays hidden and no summary
  // message is added, which leaves the prompt and the answer.
  db::testing::open_connection(pool_.file())
      ->execute("UPDATE chats SET context_summary = '' WHERE id = '" + chat_id_ + "'");
  History empty_summary = build_history_messages(chat_id_, pool_, options);
  EXPECT_EQ(empty_summary.messages.size(), 2U);
}

// An id that matches no chat is not an error: the mark is -1 as for a chat without a summary, and
// one message still opens the conversation.
TEST_F(BuildHistory, AnUnknownChatHasNoMarkAndNoRows) {
  History history = build_history_messages("nope", pool_, AgentRunOptions{});
  EXPECT_EQ(history.summary_mark, -1);
  EXPECT_TRUE(history.rows.empty());
  EXPECT_EQ(history.messages.size(), 1U);
}

TEST(BuildHistoryErrors, ADatabaseErrorBecomesTheRunsError) {
  db::testing::TempDir dir;
  // Opened without init_db, so the file has no tables and the first query fails.
  const db::Pool bare = db::Pool::open(dir.path() / "empty.db");
  try {
    build_history_messages("c", bare, AgentRunOptions{});
    // Reached only if nothing was thrown. An exception of another type passes the catch below and
    // fails the test as well.
    FAIL() << "no error";
  } catch (const AgentError& error) {
    EXPECT_EQ(std::string(error.what()), "error returned from database: no such table: chats");
  }
}

}  // namespace
}  // namespace quenlow::services::agent
