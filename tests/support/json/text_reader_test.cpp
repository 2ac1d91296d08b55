/*
 * Checks the JSON text reader: which texts it accepts, what values they become and where it places
 * an error. Most tests go through parse, which lets a later duplicate key win. One builds a
 * TextReader directly to have duplicates refused, both when building a value and when only
 * skipping over it.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "support/json/json.h"

namespace quenlow::json {
namespace {

// Returns "no error" when the text parses, so a row that wrongly succeeds fails with a readable
// difference.
std::string parse_error(std::string_view text) {
  try {
    parse(text);
  } catch (const Error& error) {
    return error.what();
  }
  return "no error";
}

struct ReadErrorCase {
  const char* text;
  const char* error;
};

TEST(TextReader, SyntaxErrorsNameTheirPlace) {
  const ReadErrorCase cases[] = {
      {"", "EOF while parsing a value at line 1 column 0"},
      {"   ", "EOF while parsing a value at line 1 column 3"},
      {"{}{}", "trailing characters at line 1 column 3"},
      {"1 2", "trailing characters at line 1 column 3"},
      {"[1,]", "trailing comma at line 1 column 4"},
      {"{\"a\":1,}", "trailing comma at line 1 column 8"},
      {"[1 2]", "expected `,` or `]` at line 1 column 4"},
      {"{\"a\" 1}", "expected `:` at line 1 column 6"},
      {"{1:2}", "key must be a string at line 1 column 2"},
      {"{\"a\":1", "EOF while parsing an object at line 1 column 6"},
      {"[1", "EOF while parsing a list at line 1 column 2"},
      {"\"abc", "EOF while parsing a string at line 1 column 4"},
      {"x", "expected value at line 1 column 1"},
      {"nul", "EOF while parsing a value at line 1 column 3"},
      {"nulx", "expected ident at line 1 column 4"},
      {"01", "invalid number at line 1 column 2"},
      {"-a", "invalid number at line 1 column 2"},
      {"1.", "EOF while parsing a value at line 1 column 2"},
      {"1.x", "invalid number at line 1 column 3"},
      {"1e", "EOF while parsing a value at line 1 column 2"},
      {"1e400", "number out of range at line 1 column 5"},
      {"\"\\q\"", "invalid escape at line 1 column 3"},
      {"\"\\u12\"", "EOF while parsing a string at line 1 column 6"},
      {"\"\\u12zz\"", "invalid escape at line 1 column 7"},
      {"\"\\udc00\"", "lone leading surrogate in hex escape at line 1 column 7"},
      {"\"\\ud800x\"", "unexpected end of hex escape at line 1 column 8"},
      {"\"a\x01\"",
       "control character (\\u0000-\\u001F) found while parsing a string at line 1 "
       "column 3"},
      {"\"\xff\"", "invalid unicode code point at line 1 column 3"},
      {"[\n1,\n  x]", "expected value at line 3 column 3"},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_error(c.text), c.error) << c.text;
}

TEST(TextReader, NestingLimitIs127Levels) {
  // 127 levels are the most allowed, and the next bracket is the error. The last check fails at
  // the same column, so the depth reached does not grow with the input.
  const std::string at_limit = std::string(127, '[') + std::string(127, ']');
  EXPECT_NO_THROW(parse(at_limit));
  const std::string deeper = std::string(128, '[') + std::string(128, ']');
  EXPECT_EQ(parse_error(deeper), "recursion limit exceeded at line 1 column 128");
  EXPECT_EQ(parse_error(std::string(100000, '[')), "recursion limit exceeded at line 1 column 128");
}

TEST(TextReader, IntegersAndFloatsStayApart) {
  // Integers stay exact from -9223372036854775808 up to 18446744073709551615, and one step beyond
  // either end becomes a float. -0 is a float as well, since an integer would lose its sign.
  const Value value = parse(
      "[0,1,-1,1.0,1e3,-0,18446744073709551615,18446744073709551616,"
      "-9223372036854775808,-9223372036854775809]");
  EXPECT_TRUE(value[0].is_number_unsigned());
  EXPECT_TRUE(value[1].is_number_unsigned());
  EXPECT_TRUE(value[2].is_number_integer() && !value[2].is_number_unsigned());
  EXPECT_TRUE(value[3].is_number_float());
  EXPECT_TRUE(value[4].is_number_float());
  EXPECT_TRUE(value[5].is_number_float());
  EXPECT_EQ(value[6].get<std::uint64_t>(), 18446744073709551615ULL);
  EXPECT_TRUE(value[7].is_number_float());
  EXPECT_EQ(value[8].get<std::int64_t>(), INT64_MIN);
  EXPECT_TRUE(value[9].is_number_float());
  EXPECT_EQ(dump(value),
            "[0,1,-1,1.0,1000.0,-0.0,18446744073709551615,1.8446744073709552e19,"
            "-9223372036854775808,-9.223372036854776e18]");
  // A number too small to hold becomes zero, whereas one too large, such as 1e400, is an error.
  EXPECT_EQ(parse("1e-400").get<double>(), 0.0);
}

TEST(TextReader, StringsDecodeEscapesAndSurrogatePairs) {
  // The raw string leaves the escapes for the reader to decode, while those in the expected text
  // are decoded by the compiler. The pair d83d and de00 joins into the single code point 1F600.
  EXPECT_EQ(parse(R"("a\"\\\/\b\f\n\r\t\u00e9\u4e2d\ud83d\ude00")").get<std::string>(),
            "a\"\\/\b\f\n\r\t\u00e9\u4e2d\U0001F600");
}

TEST(TextReader, LaterDuplicateKeyWinsInGenericValues) {
  EXPECT_EQ(dump(parse(R"({"a":1,"a":2})")), R"({"a":2})");
}

TEST(TextReader, RefusingDuplicatesFailsAtTheSecondKeyAtAnyDepth) {
  // With skip set, the text is checked without building a value, and finish then closes the
  // document as parse_document does on the other path.
  const auto strict = [](std::string_view text, bool skip) -> std::string {
    TextReader reader(text, DuplicateKeys::kRefuse);
    try {
      if (skip) {
        reader.skip();
        reader.finish();
        return "skipped";
      }
      return dump(reader.parse_document());
    } catch (const Error& error) {
      return error.what();
    }
  };
  const ReadErrorCase cases[] = {
      {R"({"a":1,"a":2})", "duplicate key `a` at line 1 column 10"},
      {R"([{"x":{"b":[],"c":0,"b":1}}])", "duplicate key `b` at line 1 column 23"},
      {"{\"a\":1,\n\"\\u0061\":2}", "duplicate key `a` at line 2 column 8"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(strict(c.text, false), c.error) << c.text;
    EXPECT_EQ(strict(c.text, true), c.error) << c.text;
  }
  // The same key in different objects, and keys that differ only in case, are fine.
  EXPECT_EQ(strict(R"({"a":{"k":1},"b":[{"k":2},{"k":3}],"A":0})", false),
            R"({"A":0,"a":{"k":1},"b":[{"k":2},{"k":3}]})");
}

TEST(TextReader, OnlyJsonWhiteSpaceAroundTheValue) {
  EXPECT_NO_THROW(parse(" \t\r\n{} \n"));
  // The two bytes are a no-break space in UTF-8, which JSON does not count as white space.
  EXPECT_EQ(parse_error("\xc2\xa0{}"), "expected value at line 1 column 1");
}

}  // namespace
}  // namespace quenlow::json
