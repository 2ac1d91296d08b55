/*
 * Checks the JSON writer and number formatter against fixed strings and against nlohmann's own
 * dump. The string tests slide a special sequence through plain text and send the result through
 * several append functions. Well-formed text must give the same bytes from each, while ill-formed
 * text is repaired by append_string and refused by append_string_if_utf8. The number tests pin the
 * exact text of chosen values and then parse formatted doubles back to compare them bit for bit in
 * value.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

#include "support/json/json.h"
#include "support/json/number_format.h"
#include "support/text/utf8.h"

namespace quenlow::json {
namespace {

TEST(Writer, GenericObjectsComeOutInByteOrder) {
  EXPECT_EQ(dump(parse(R"({"b":1,"a":[1.0,"é\u0001"]})")), "{\"a\":[1.0,\"é\\u0001\"],\"b\":1}");
  // Byte order, not alphabetical order: Z is 5A, a is 61, z is 7A, and é starts with C3, so it
  // sorts last.
  EXPECT_EQ(dump(parse(R"({"é":1,"z":2,"Z":3,"a":4})")), R"({"Z":3,"a":4,"z":2,"é":1})");
}

TEST(Writer, EscapesOnlyQuotesBackslashesAndControls) {
  EXPECT_EQ(dump(Value("q\"b\\/\b\f\n\r\t\x01\x1f\x7f 中")),
            "\"q\\\"b\\\\/\\b\\f\\n\\r\\t\\u0001\\u001f\x7f 中\"");
}

TEST(Writer, InvalidUtf8IsReplacedNotThrown) {
  // The literal is split because b is a hex digit and would otherwise be read as part of \xff. The
  // text ends in two bytes of a three-byte character, which must yield one replacement character,
  // not two.
  std::string text =
      "a\xff"
      "b\xe4\xb8";
  EXPECT_EQ(dump(Value(text)),
            "\"a\xEF\xBF\xBD"
            "b\xEF\xBF\xBD\"");
}

// Every byte that needs an escape, and characters of every length, at every offset of a run of
// plain text (so every position within a machine word and a 16-byte block, and across them),
// against nlohmann's own escaping.
TEST(Writer, StringsMatchNlohmannAtEveryOffset) {
  std::vector<std::string> specials = {"\"", "\\", "\x7f", "é", "中", "😀"};
  // The count-and-character constructor is needed for c = 0: it makes a one-byte string, where a C
  // string would be empty.
  for (int c = 0; c < 0x20; ++c) specials.emplace_back(1, static_cast<char>(c));
  for (const std::string& special : specials) {
    for (std::size_t offset = 0; offset < 40; ++offset) {
      // The total of plain bytes stays at 39, so only the position of the special character
      // changes.
      const std::string text = std::string(offset, 'a') + special + std::string(39 - offset, 'b');
      std::string written;
      append_string(written, text);
      EXPECT_EQ(written, nlohmann::json(text).dump()) << offset;
      std::string unchecked;
      append_valid_string(unchecked, text);
      EXPECT_EQ(unchecked, written) << offset;
      std::string checked;
      EXPECT_TRUE(append_string_if_utf8(checked, text)) << offset;
      EXPECT_EQ(checked, written) << offset;
    }
  }
}

// Ill-formed bytes anywhere in a run are replaced as the lossy decoder replaces them.
TEST(Writer, InvalidBytesAtEveryOffsetAreReplaced) {
  // In order: a byte that UTF-8 never uses, a truncated character, an overlong slash and an
  // encoded surrogate.
  for (const std::string bad : {"\xff", "\xe4\xb8", "\xc0\xaf", "\xed\xa0\x80"}) {
    for (std::size_t offset = 0; offset < 40; ++offset) {
      // The quote right after the bad bytes must survive and be escaped, so a decoder that
      // swallows it as a continuation byte fails here.
      const std::string text =
          std::string(offset, 'a') + bad + "\"" + std::string(39 - offset, 'b');
      std::string written;
      append_string(written, text);
      // By default nlohmann's dump throws on ill-formed UTF-8, so the expected text is repaired
      // first.
      EXPECT_EQ(written, nlohmann::json(text::to_utf8_lossy(text)).dump()) << offset;
      std::string checked;
      EXPECT_FALSE(append_string_if_utf8(checked, text)) << offset;
    }
  }
}

// Runs of characters outside ASCII, next to escapes and to ASCII at every offset, and broken by
// an ill-formed sequence at every place within them.
TEST(Writer, RunsOutsideAsciiAreCheckedWhole) {
  const std::string runs[] = {"中文字符", "é中😀ß", "\xf0\x9f\x98\x80\xe4\xb8\xad\"\\中"};
  for (const std::string& run : runs) {
    for (std::size_t offset = 0; offset < 20; ++offset) {
      // The run is doubled so that its end also meets its own start.
      const std::string text = std::string(offset, 'a') + run + run + std::string(19 - offset, 'b');
      std::string checked;
      ASSERT_TRUE(append_string_if_utf8(checked, text)) << offset;
      EXPECT_EQ(checked, nlohmann::json(text).dump()) << offset;
    }
  }
  const std::string run = "中é😀中";
  // The run is 3+2+4+3 = 12 bytes, so cuts 3, 5 and 9 fall between characters and the others
  // inside one. With cut 1 and \x80 the bytes are E4 80 B8 AD: the first three form a valid
  // character, but AD is left over, so the text is still refused.
  for (std::size_t cut = 1; cut < run.size(); ++cut) {
    for (const std::string bad : {"\xff", "\x80", "\xe4\xb8", "\xed\xa0\x80"}) {
      const std::string text = "x" + run.substr(0, cut) + bad + run.substr(cut) + "\"y";
      std::string written;
      append_string(written, text);
      EXPECT_EQ(written, nlohmann::json(text::to_utf8_lossy(text)).dump()) << cut;
      std::string checked;
      EXPECT_FALSE(append_string_if_utf8(checked, text)) << cut;
    }
  }
}

TEST(Writer, IndentedForm) {
  // Empty containers stay on one line even in the indented style.
  EXPECT_EQ(dump(parse("[]"), Style::kIndented), "[]");
  EXPECT_EQ(dump(parse("{}"), Style::kIndented), "{}");
  EXPECT_EQ(dump(parse(R"({"a":[1,{"b":null}],"c":[],"d":"中"})"), Style::kIndented),
            "{\n  \"a\": [\n    1,\n    {\n      \"b\": null\n    }\n  ],\n  \"c\": [],\n"
            "  \"d\": \"中\"\n}");
}

TEST(Writer, IntegersStayExact) {
  // These are the uint64 maximum and the int64 minimum; passing either through a double could not
  // keep every integer near them apart.
  EXPECT_EQ(dump(parse("[18446744073709551615,-9223372036854775808,0]")),
            "[18446744073709551615,-9223372036854775808,0]");
}

struct FloatCase {
  double value;
  const char* text;
};

TEST(NumberFormat, ShortestRoundTripForms) {
  // Pins where the notation changes: 1e15 is still written out but 1e16 is not, and 0.00001 is but
  // 1e-6 is not. Whole numbers get ".0" only when written out. NaN and infinity become null
  // because JSON has no form for them.
  const FloatCase cases[] = {
      {1.0, "1.0"},
      {0.1, "0.1"},
      {-2.5, "-2.5"},
      {256000.0, "256000.0"},
      {1e15, "1000000000000000.0"},
      {1e16, "1e16"},
      {1e21, "1e21"},
      {1.5e300, "1.5e300"},
      {0.0001, "0.0001"},
      {0.00001, "0.00001"},
      {1e-6, "1e-6"},
      {1.5e-7, "1.5e-7"},
      {123456.789, "123456.789"},
      {0.0, "0.0"},
      {-0.0, "-0.0"},
      {5e-324, "5e-324"},
      {1.7976931348623157e308, "1.7976931348623157e308"},
      {std::nan(""), "null"},
      {std::numeric_limits<double>::infinity(), "null"},
  };
  for (const auto& c : cases) EXPECT_EQ(format_f64(c.value), c.text) << c.text;
}

TEST(NumberFormat, Float32UsesItsOwnShortestForm) {
  std::string out;
  append_f32(out, 0.1f);
  EXPECT_EQ(out, "0.1");
  EXPECT_EQ(write(0.1f), "0.1");
  EXPECT_EQ(write(1.0), "1.0");
  // Widening 0.1f to double exposes its rounding error, which is why floats need a formatter of
  // their own.
  EXPECT_EQ(write(static_cast<double>(0.1f)), "0.10000000149011612");
}

TEST(NumberFormat, FloatsReadBackExactly) {
  // 9007199254740993 is 2^53 + 1, which a double cannot hold; the literal itself rounds to
  // 9007199254740992, and that value must come back.
  for (double value : {0.1, 1.0 / 3, 2.0 / 3e10, 6.02214076e23, 9007199254740993.0, 1e-300}) {
    EXPECT_EQ(parse(format_f64(value)).get<double>(), value);
  }
}

}  // namespace
}  // namespace quenlow::json
