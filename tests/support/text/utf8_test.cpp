/*
 * Checks the UTF-8 helpers: validation, lossy repair, counting and cutting by scalar value,
 * cutting by byte offset, and appending or reading one character. Expected values rest on sequence
 * lengths of one to four bytes. The byte-based functions must land on character boundaries, while
 * the character-based ones count scalar values whatever their width. The hex digit lookup is
 * tested here too.
 */
#include "support/text/utf8.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "support/text/hex_digit.h"

namespace quenlow::text {
namespace {

struct ValidityCase {
  std::string bytes;
  bool valid;
};

TEST(Utf8Test, ValidatesWellFormedness) {
  // Validity asks for more than the right bit patterns: overlong forms, surrogates and values
  // above U+10FFFF fail, although their bytes look like lead and continuation bytes.
  const std::vector<ValidityCase> cases = {
      {"", true},
      {"plain ascii", true},
      {"中文😀", true},
      {"\xEF\xBF\xBF", true},       // U+FFFF, a noncharacter but a scalar value
      {"\xF4\x8F\xBF\xBF", true},   // U+10FFFF
      {"\x80", false},              // lone continuation byte
      {"\xC0\xAF", false},          // overlong "/"
      {"\xE0\x80\xAF", false},      // overlong three-byte form
      {"\xED\xA0\x80", false},      // surrogate U+D800
      {"\xF4\x90\x80\x80", false},  // above U+10FFFF
      {"\xF0\x9F\x98", false},      // truncated at the end
      {"abc\xFF", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_valid_utf8(c.bytes), c.valid) << c.bytes;
}

struct LossyCase {
  std::string bytes;
  std::string expected;
};

TEST(Utf8Test, LossyDecodingReplacesEachMaximalSubpart) {
  const std::string r = "\xEF\xBF\xBD";
  // A truncated but so far legal prefix costs one mark: F1 80 80, E1 80 and C2 give three marks
  // between a and b. Where the second byte is already illegal, as in E0 80 AF, the lead stands
  // alone and the two stray bytes follow, which makes three marks.
  const std::vector<LossyCase> cases = {
      {"", ""},
      {"中文 stays", "中文 stays"},
      {"Hello \xF0\x90\x80World", "Hello " + r + "World"},
      {"\x61\xF1\x80\x80\xE1\x80\xC2\x62\x80\x63\x80\xBF\x64",
       "a" + r + r + r + "b" + r + "c" + r + r + "d"},
      {"\xC0\xAF", r + r},
      {"\xE0\x80\xAF", r + r + r},
      {"\xED\xA0\x80", r + r + r},
      {"\xF4\x90\x80\x80", r + r + r + r},
      {"\xF0\x9F\x98", r},
      {"\xF0\x9F\x98x", r + "x"},
      {"\xFF\xFE", r + r},
      {"ok\xE4\xB8", "ok" + r},
      {"\xE4\xB8\xAD\xE4\xB8", "中" + r},
  };
  for (const auto& c : cases) EXPECT_EQ(to_utf8_lossy(c.bytes), c.expected) << c.bytes;
}

TEST(Utf8Test, CountsAndCutsScalarValues) {
  const std::string text = "中文😀ab";  // 3 + 3 + 4 + 1 + 1 bytes
  EXPECT_EQ(char_count(text), 5u);
  EXPECT_EQ(char_count(""), 0u);

  struct CutCase {
    std::size_t n;
    std::string first;
    std::string last;
  };
  // Asking for more than the 5 characters present returns the whole text.
  const std::vector<CutCase> cases = {
      {0, "", ""},         {1, "中", "b"},         {2, "中文", "ab"},
      {3, "中文😀", "😀ab"}, {4, "中文😀a", "文😀ab"}, {5, text, text},
      {9, text, text},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(take_chars(text, c.n), c.first) << c.n;
    EXPECT_EQ(last_chars(text, c.n), c.last) << c.n;
  }
  EXPECT_EQ(take_chars("", 3), "");
  EXPECT_EQ(last_chars("", 3), "");
}

TEST(Utf8Test, ByteOffsetsMoveToCharacterBoundaries) {
  const std::string text = "a中b";  // "中" is bytes 1..3
  struct BoundaryCase {
    std::size_t index;
    bool is_boundary;
    std::size_t floor;
    std::size_t ceil;
  };
  // The text is 5 bytes long, and its end, 5, counts as a boundary. Index 2 lies inside "中", so
  // floor goes back to 1 and ceil on to 4. An index past the end is no boundary, and both
  // functions clamp it to 5.
  const std::vector<BoundaryCase> cases = {
      {0, true, 0, 0}, {1, true, 1, 1}, {2, false, 1, 4},  {3, false, 1, 4},
      {4, true, 4, 4}, {5, true, 5, 5}, {99, false, 5, 5},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_char_boundary(text, c.index), c.is_boundary) << c.index;
    EXPECT_EQ(floor_char_boundary(text, c.index), c.floor) << c.index;
    EXPECT_EQ(ceil_char_boundary(text, c.index), c.ceil) << c.index;
  }
}

TEST(Utf8Test, TruncateBytesNeverSplitsACharacter) {
  struct TruncateCase {
    std::string text;
    std::size_t max_bytes;
    std::string expected;
  };
  // The limit is a maximum, not a target: "中文" cut at 5 keeps only the 3 bytes of "中", and at 2
  // nothing fits.
  const std::vector<TruncateCase> cases = {
      {"中文", 6, "中文"}, {"中文", 5, "中"}, {"中文", 4, "中"},
      {"中文", 3, "中"},   {"中文", 2, ""},   {"中文", 0, ""},
      {"😀x", 3, ""},       {"😀x", 4, "😀"},    {"abc", 10, "abc"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(truncate_bytes(c.text, c.max_bytes), c.expected) << c.text << " " << c.max_bytes;
  }

  // A cut at byte 30000 that lands inside a three-byte character backs off to its first byte.
  const std::string long_text = std::string(29999, 'a') + "中";
  EXPECT_EQ(truncate_bytes(long_text, 30000).size(), 29999u);
  // 29999 + 3 is 30002, the first limit at which the last character fits.
  EXPECT_EQ(truncate_bytes(long_text, 30002), long_text);
}

TEST(Utf8Test, AppendsAndReadsCharactersOfEveryLength) {
  struct CharCase {
    char32_t code;
    std::string bytes;
  };
  // The codes sit at the edges of the encoded lengths: up to 0x7F takes one byte, up to 0x7FF two,
  // up to 0xFFFF three, and above that four.
  const std::vector<CharCase> cases = {
      {U'A', "A"},
      {0x7F, "\x7F"},
      {0x80, "\xC2\x80"},
      {U'é', "é"},
      {0x7FF, "\xDF\xBF"},
      {U'中', "中"},
      {0xFFFF, "\xEF\xBF\xBF"},
      {U'😀', "😀"},
      {0x10FFFF, "\xF4\x8F\xBF\xBF"},
  };
  for (const auto& c : cases) {
    std::string out = "<";
    // The "<" already there must survive, since append_utf8 adds to the string; below it also
    // makes char_at read from an offset other than 0.
    append_utf8(out, c.code);
    // The cast prints the code as a number; since C++20 a narrow stream does not accept char32_t.
    EXPECT_EQ(out, "<" + c.bytes) << static_cast<std::uint32_t>(c.code);
    const std::string text = "<" + c.bytes + ">";
    const CharAt read = char_at(text, 1);
    EXPECT_EQ(read.code, c.code) << c.bytes;
    EXPECT_EQ(read.size, c.bytes.size()) << c.bytes;
  }
}

TEST(Utf8Test, CharAtReadsAStrayByteAsOneReplacementCharacter) {
  // A lone continuation byte, a lead byte cut off by the end, a lead byte followed by ASCII and
  // a byte that leads nothing.
  for (const std::string text : {"\x80"
                                 "a",
                                 "\xE4\xB8",
                                 "\xE4"
                                 "a",
                                 "\xFF"
                                 "a"}) {
    // The size is 1 even for the cut-off pair E4 B8, so a caller that steps by size meets two
    // replacement characters there, where to_utf8_lossy writes one.
    const CharAt read = char_at(text, 0);
    EXPECT_EQ(read.code, 0xFFFDu) << text;
    EXPECT_EQ(read.size, 1u) << text;
  }
}

TEST(Utf8Test, HexDigitValues) {
  // The refused characters include direct neighbours of the accepted ranges: "/" and ":" around
  // the digits, "g" and "G" after the letters.
  const std::vector<std::pair<char, int>> cases = {{'0', 0},  {'9', 9},  {'a', 10}, {'f', 15},
                                                   {'A', 10}, {'F', 15}, {'g', -1}, {'G', -1},
                                                   {' ', -1}, {'/', -1}, {':', -1}};
  for (const auto& [c, value] : cases) EXPECT_EQ(hex_digit_value(c), value) << c;
}

}  // namespace
}  // namespace quenlow::text
