/*
 * Checks that JSON written straight from a statement's rows equals what the records read from the
 * same rows would write. One test sends each SQL text down both paths, through write_rows and
 * through Sample::from_row with json::write, and compares the results. Errors are turned into text
 * on both paths, so a failing read is compared just like a successful one. The other test does the
 * same with stored chats and messages, using the queries that return written text and those that
 * return records.
 */
#include "db/row_writer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "db/chat.h"
#include "db/init/init_db.h"
#include "db/message.h"
#include "db/queries.h"
#include "support/json/io.h"
#include "test_support.h"

namespace quenlow::db {
namespace {

using testing::TempDir;

// A record of every kind of field, and of a field left out when none.
struct Sample {
  std::string text;
  std::optional<std::string> maybe;
  std::optional<std::string> skipped;
  bool flag = false;
  std::optional<bool> maybe_flag;
  std::int64_t big = 0;
  std::int32_t small = 0;
  std::optional<std::int64_t> maybe_big;
  double real = 0;

  // The braces fill the members in declaration order, and the numbers are the column positions in
  // the test's select, so a new field must be added at the same place in all three. The optionals
  // use the lenient read, so a select may leave their columns out.
  static Sample from_row(const Row& row) {
    return {get<std::string>(row, "text", 0),
            get_lenient<std::string>(row, "maybe", 1),
            get_lenient<std::string>(row, "skipped", 2),
            get<bool>(row, "flag", 3),
            get_lenient<bool>(row, "maybe_flag", 4),
            get<std::int64_t>(row, "big", 5),
            get<std::int32_t>(row, "small", 6),
            get_lenient<std::int64_t>(row, "maybe_big", 7),
            get<double>(row, "real", 8)};
  }

  // Both maybe and skipped are optional texts, but only skipped carries kSkipIfNone. Between them
  // they cover a none written as null and a none whose key is left out.
  static constexpr auto json_record() {
    using json::field;
    return json::record("Sample", field("text", &Sample::text), field("maybe", &Sample::maybe),
                        field("skipped", &Sample::skipped, json::kSkipIfNone),
                        field("flag", &Sample::flag), field("maybe_flag", &Sample::maybe_flag),
                        field("big", &Sample::big), field("small", &Sample::small),
                        field("maybe_big", &Sample::maybe_big), field("real", &Sample::real));
  }
};

// What the record read from the row writes, or the read's error.
std::string through_record(Connection& connection, const std::string& select) {
  try {
    Statement statement = connection.prepare(select);
    return json::write(statement.fetch_all(Sample::from_row));
  } catch (const Error& error) {
    return std::string("error: ") + error.what();
  }
}

// Uses the same "error: " prefix as through_record, and also prepares inside the try, so the two
// results can be compared as plain strings whether they hold JSON or a message.
std::string straight(Connection& connection, const std::string& select) {
  try {
    Statement statement = connection.prepare(select);
    return write_rows<Sample>(statement).text;
  } catch (const Error& error) {
    return std::string("error: ") + error.what();
  }
}

// Rows written straight from the statement are the records' JSON to the byte, and a value the
// record cannot hold fails with the record's error.
TEST(RowWriter, WritesWhatTheRecordReadFromTheRowWrites) {
  const char* kColumns =
      "SELECT %s AS text, %s AS maybe, %s AS skipped, %s AS flag, %s AS maybe_flag, %s AS big, "
      "%s AS small, %s AS maybe_big, %s AS real";
  // Each value replaces the first %s still left, so values go in column order: a first value of
  // NULL gives "SELECT NULL AS text". Exactly nine are needed. A tenth would find no %s and make
  // replace throw, and a missing one would leave %s in the SQL.
  const auto select = [&](std::vector<std::string> values) {
    std::string out = kColumns;
    for (const std::string& value : values) out.replace(out.find("%s"), 2, value);
    return out;
  };
  // The first group covers the 64-bit maximum and 32-bit minimum, NULL in every column, control
  // characters, two rows joined by a comma, and no rows at all. In the second, X'61FF' is an "a"
  // followed by a byte that is never valid UTF-8, and X'C3' is a lead byte with nothing after it.
  // The rest have a wrong type, an integer one past the 32-bit maximum, or missing columns.
  const std::vector<std::string> cases = {
      select({"'小Q \"quoted\" \\ tab\t'", "'m'", "'s'", "1", "0", "9223372036854775807",
              "-2147483648", "5", "1.5"}),
      select({"NULL", "NULL", "NULL", "NULL", "NULL", "NULL", "NULL", "NULL", "NULL"}),
      select({"char(1, 31, 127)", "''", "NULL", "2", "1", "0", "0", "NULL", "0.1"}),
      select({"'a'", "'b'", "'c'", "0", "0", "1", "1", "1", "1.0"}) + " UNION ALL " +
          select({"'d'", "NULL", "NULL", "1", "NULL", "2", "2", "NULL", "2e300"}),
      "SELECT 1 WHERE 0",
      // Values the record cannot hold.
      select({"CAST(X'61FF' AS TEXT)", "'m'", "NULL", "1", "0", "1", "1", "1", "1.0"}),
      select({"'t'", "CAST(X'C3' AS TEXT)", "NULL", "1", "0", "1", "1", "1", "1.0"}),
      select({"7", "'m'", "NULL", "1", "0", "1", "1", "1", "1.0"}),
      select({"'t'", "'m'", "NULL", "'yes'", "0", "1", "1", "1", "1.0"}),
      select({"'t'", "'m'", "NULL", "1", "0", "1", "2147483648", "1", "1.0"}),
      select({"'t'", "'m'", "NULL", "1", "0", "1", "1", "1", "1"}),
      "SELECT 't' AS text, 1 AS flag",
  };
  TempDir dir;
  auto connection = testing::open_connection(dir.path() / "rows.db");
  for (const std::string& sql : cases) {
    EXPECT_EQ(straight(*connection, sql), through_record(*connection, sql)) << sql;
  }
  // The loop would also pass if both paths gave the same wrong error, so one message is pinned
  // here. Index 5 is the first invalid UTF-8 case, and a case added before it would shift the
  // index.
  EXPECT_EQ(straight(*connection, cases[5]),
            "error: error occurred while decoding column \"text\": invalid utf-8 text");
}

// The chat list and a chat's messages as the commands answer them: the stored rows' records.
TEST(RowWriter, ChatsAndMessagesAreWrittenAsTheirRecords) {
  TempDir dir;
  Pool pool = init::init_db(dir.path());
  // The two chats set different optional arguments, so the list holds both present and absent
  // values.
  Chat chat = queries::create_chat(pool, "m", std::nullopt, std::string("/w"));
  queries::create_chat(pool, std::nullopt, std::string("agent-2"), std::nullopt);
  queries::set_chat_group(pool, chat.id, "组");
  // The middle message has no searchable_text, so the compared array contains a none between two
  // set values.
  for (int i = 0; i < 3; ++i) {
    queries::insert_message_at_end(
        pool, {.message_id = "m" + std::to_string(i),
               .chat_id = chat.id,
               .role = "user",
               .parts = R"([{"type":"text","text":"第)" + std::to_string(i) + R"(条\n"}])",
               .metadata = "{}",
               .searchable_text = i == 1 ? std::nullopt : std::optional<std::string>("search")});
  }
  EXPECT_EQ(queries::list_chats_written(pool).text, json::write(queries::list_chats(pool)));
  EXPECT_EQ(queries::messages_written(pool, chat.id).text,
            json::write(queries::get_messages(pool, chat.id)));
  // An unknown chat gives an empty array, not an error.
  EXPECT_EQ(queries::messages_written(pool, "no-such-chat").text, "[]");
}

}  // namespace
}  // namespace quenlow::db
