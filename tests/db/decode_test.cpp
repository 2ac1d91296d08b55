/*
 * Runs typed column reads against real SQLite rows and compares each outcome, value or error, as
 * one string. A DecodeCase pairs a SELECT with a Reader that fetches one field and turns it into
 * text with show. DecodeTest opens a database, steps to the first row and calls the reader,
 * turning a thrown Error into "error: " plus its text. The last test reads whole rows into tuples
 * by position.
 */
#include "db/decode.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "db/connection.h"
#include "test_support.h"

namespace quenlow::db {
namespace {

using testing::open_connection;
using testing::TempDir;

// What a read gave: the value as text, or the error's text.
using Reader = std::function<std::string(const Row&)>;

// Strings get quotes so that an empty one prints as '' and cannot be confused with "none". The
// bool branch has to come before the fallback, since std::to_string would take a bool and print 1
// or 0. Doubles use the fallback and get six decimals: 1.5 becomes 1.500000.
template <typename T>
std::string show(const T& value) {
  if constexpr (std::is_same_v<T, bool>) {
    return value ? "true" : "false";
  } else if constexpr (std::is_same_v<T, std::string>) {
    return "'" + value + "'";
  } else if constexpr (std::is_same_v<T, Bytes>) {
    std::string out = "bytes:";
    // Bytes print as decimal numbers, each followed by a comma: X'0102FF' gives "bytes:1,2,255,",
    // and no bytes give just "bytes:".
    for (auto byte : value) out += std::to_string(byte) + ",";
    return out;
  } else {
    return std::to_string(value);
  }
}

// More specialized than the template above, so overload resolution picks it for optionals; the
// value inside then goes back to the general one.
template <typename T>
std::string show(const std::optional<T>& value) {
  return value ? show(*value) : "none";
}

// The name is captured by value because the reader runs long after this function has returned.
template <typename T>
Reader by_name(std::string name) {
  return [name](const Row& row) { return show(get<T>(row, name)); };
}

// A missing column gives "none" here instead of an error, but a column of the wrong type still
// fails as it does in by_name.
template <typename T>
Reader lenient(std::string name) {
  return [name](const Row& row) { return show(get_lenient<T>(row, name)); };
}

// Positions count from 0: at<std::string>(1) on 'a', 'b' reads 'b'.
template <typename T>
Reader at(std::size_t index) {
  return [index](const Row& row) { return show(get_at<T>(row, index)); };
}

struct DecodeCase {
  // Becomes part of the GoogleTest name, so it must be unique in the table and hold just ASCII
  // letters, digits and underscores.
  const char* label;
  // Must give at least one row; the test reads the first and asserts that there is one.
  const char* select;
  Reader read;
  std::string expected;
};

// GoogleTest finds this by argument-dependent lookup and prints the SELECT of a failing case
// instead of the raw bytes of the struct.
void PrintTo(const DecodeCase& c, std::ostream* os) {
  *os << c.select;
}

class DecodeTest : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeTest, ReadsOrFailsWithTheColumnText) {
  const auto& param = GetParam();
  TempDir dir;
  auto connection = open_connection(dir.path() / "decode.db");
  auto statement = connection->prepare(param.select);
  const Row* row = statement.next();
  ASSERT_NE(row, nullptr);
  std::string got;
  // The try block covers the read alone, so an Error thrown by prepare or next is not taken for a
  // decode result and fails the test.
  try {
    got = param.read(*row);
  } catch (const Error& e) {
    got = std::string("error: ") + e.what();
  }
  EXPECT_EQ(got, param.expected);
}

// The column follows this text: in double quotes for a read by name ("flag"), as a bare index for
// a read by position (0).
const std::string kDecode = "error: error occurred while decoding column ";

INSTANTIATE_TEST_SUITE_P(
    Fields, DecodeTest,
    ::testing::Values(
        DecodeCase{"flag_two", "SELECT 2 AS flag", by_name<bool>("flag"), "true"},
        DecodeCase{"flag_zero", "SELECT 0 AS flag", by_name<bool>("flag"), "false"},
        DecodeCase{"flag_negative", "SELECT -1 AS flag", by_name<bool>("flag"), "true"},
        DecodeCase{"flag_text", "SELECT 'yes' AS flag", by_name<bool>("flag"),
                   kDecode + "\"flag\": mismatched types; field type `flag` is not compatible "
                             "with SQL type `TEXT`"},
        DecodeCase{"flag_real", "SELECT 1.0 AS flag", by_name<bool>("flag"),
                   kDecode + "\"flag\": mismatched types; field type `flag` is not compatible "
                             "with SQL type `REAL`"},
        DecodeCase{"flag_null", "SELECT NULL AS flag", by_name<bool>("flag"), "false"},
        DecodeCase{"optional_flag_null", "SELECT NULL AS flag",
                   by_name<std::optional<bool>>("flag"), "none"},
        DecodeCase{"i32_max", "SELECT 2147483647 AS sequence", by_name<std::int32_t>("sequence"),
                   "2147483647"},
        DecodeCase{"i32_min", "SELECT -2147483648 AS sequence", by_name<std::int32_t>("sequence"),
                   "-2147483648"},
        DecodeCase{"i32_above", "SELECT 2147483648 AS sequence", by_name<std::int32_t>("sequence"),
                   kDecode + "\"sequence\": integer 2147483648 is out of range for `i32`"},
        DecodeCase{"i32_below", "SELECT -2147483649 AS sequence", by_name<std::int32_t>("sequence"),
                   kDecode + "\"sequence\": integer -2147483649 is out of range for `i32`"},
        DecodeCase{"i64_large", "SELECT 9223372036854775807 AS n", by_name<std::int64_t>("n"),
                   "9223372036854775807"},
        DecodeCase{"i64_text", "SELECT '5' AS n", by_name<std::int64_t>("n"),
                   kDecode + "\"n\": mismatched types; field type `i64` is not compatible with "
                             "SQL type `TEXT`"},
        DecodeCase{"text", "SELECT '小Q' AS t", by_name<std::string>("t"), "'小Q'"},
        DecodeCase{"text_null", "SELECT NULL AS t", by_name<std::string>("t"), "''"},
        DecodeCase{"optional_text_null", "SELECT NULL AS t",
                   by_name<std::optional<std::string>>("t"), "none"},
        DecodeCase{"text_from_integer", "SELECT 7 AS t", by_name<std::string>("t"),
                   kDecode + "\"t\": mismatched types; field type `text` is not compatible with "
                             "SQL type `INTEGER`"},
        DecodeCase{"text_from_blob", "SELECT X'41' AS t", by_name<std::string>("t"),
                   kDecode + "\"t\": mismatched types; field type `text` is not compatible with "
                             "SQL type `BLOB`"},
        DecodeCase{"text_not_utf8", "SELECT CAST(X'61FF' AS TEXT) AS t", by_name<std::string>("t"),
                   kDecode + "\"t\": invalid utf-8 text"},
        DecodeCase{"real", "SELECT 1.5 AS r", by_name<double>("r"), "1.500000"},
        DecodeCase{"real_from_integer", "SELECT 1 AS r", by_name<double>("r"),
                   kDecode + "\"r\": mismatched types; field type `f64` is not compatible with "
                             "SQL type `INTEGER`"},
        DecodeCase{"bytes_blob", "SELECT X'0102FF' AS v", by_name<Bytes>("v"), "bytes:1,2,255,"},
        DecodeCase{"bytes_text", "SELECT 'AB' AS v", by_name<Bytes>("v"), "bytes:65,66,"},
        DecodeCase{"bytes_null", "SELECT NULL AS v", by_name<Bytes>("v"), "bytes:"},
        DecodeCase{"bytes_integer", "SELECT 3 AS v", by_name<Bytes>("v"),
                   kDecode + "\"v\": mismatched types; field type `bytes` is not compatible with "
                             "SQL type `INTEGER`"},
        DecodeCase{"missing_column", "SELECT 1 AS a", by_name<std::int64_t>("b"),
                   "error: no column found for name: b"},
        DecodeCase{"name_is_exact", "SELECT 1 AS Pinned", by_name<bool>("pinned"),
                   "error: no column found for name: pinned"},
        DecodeCase{"lenient_missing", "SELECT 1 AS a", lenient<std::string>("work_dir"), "none"},
        DecodeCase{"lenient_present", "SELECT '/w' AS work_dir", lenient<std::string>("work_dir"),
                   "'/w'"},
        DecodeCase{"lenient_still_strict_on_type", "SELECT 1 AS work_dir",
                   lenient<std::string>("work_dir"),
                   kDecode + "\"work_dir\": mismatched types; field type `text` is not "
                             "compatible with SQL type `INTEGER`"},
        DecodeCase{"position", "SELECT 'a', 'b'", at<std::string>(1), "'b'"},
        DecodeCase{"position_beyond", "SELECT 'a'", at<std::string>(3),
                   "error: column index out of bounds: the len is 1, but the index is 3"},
        DecodeCase{"position_decode", "SELECT 'x'", at<bool>(0),
                   kDecode + "0: mismatched types; field type `flag` is not compatible with SQL "
                             "type `TEXT`"}),
    [](const auto& test) { return std::string(test.param.label); });

// The tuple's types are matched to the columns from left to right, and NULL becomes an empty
// optional where the type allows it.
TEST(TupleRowTest, ReadsPositionsInOrderAndStopsAtTheFirstFailure) {
  TempDir dir;
  auto connection = open_connection(dir.path() / "tuple.db");
  auto ok = connection->prepare("SELECT 'k', NULL, 3")
                .fetch_one(map_tuple_row<std::string, std::optional<std::string>, std::int64_t>);
  EXPECT_EQ(ok, std::make_tuple(std::string("k"), std::optional<std::string>(), 3L));
  try {
    // Two columns are wrong here: column 1 holds text for an integer, and column 2 an integer for
    // text. An error that names column 1 shows that reading goes in order and stops there.
    connection->prepare("SELECT 1, 'x', 2")
        .fetch_one(map_tuple_row<std::int64_t, std::int64_t, std::string>);
    FAIL() << "expected a decode error";
  } catch (const Error& e) {
    // The kind lets callers tell a decode failure from other database errors without parsing the
    // text.
    EXPECT_EQ(e.kind(), Error::Kind::kColumnDecode);
    EXPECT_STREQ(e.what(),
                 "error occurred while decoding column 1: mismatched types; field type `i64` is "
                 "not compatible with SQL type `TEXT`");
  }
}

}  // namespace
}  // namespace quenlow::db
