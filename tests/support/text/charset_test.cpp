/*
 * Checks decoding of legacy and UTF-16 text into UTF-8, first through the direct decoders and then
 * through the charset labels that choose one. Malformed input is expected to turn into U+FFFD and
 * decoding to go on, while an unknown label gives no value, or UTF-8 in the fallback variant.
 * Further tests walk the encoding table to check its names and ICU converters, and cover encoding
 * back to UTF-16LE.
 */
#include "support/text/charset.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "support/text/encoding_table.h"
#include "support/text/icu_decoder.h"

namespace quenlow::text {
namespace {

const std::string kR = "\xEF\xBF\xBD";  // U+FFFD

// Builds a string from byte values. Zero bytes survive, which a plain literal turned into
// std::string would cut at, and values above 0x7F need no cast at the call.
std::string bytes(std::initializer_list<int> values) {
  std::string out;
  for (int v : values) out.push_back(static_cast<char>(v));
  return out;
}

struct DecodeCase {
  std::string input;
  std::string expected;
};

TEST(CharsetTest, DecodesGb18030AsTheWhatwgGbkDecoder) {
  // Four-byte codes count linearly: (b1-0x81)*12600 + (b2-0x30)*1260 + (b3-0x81)*10 + (b4-0x30).
  // 81 30 81 30 is 0, giving U+0080; 90 30 81 30 is 189000, where U+10000 starts. E3 32 9A 35 is
  // 1237575, which is 0xFFFFF past that start, so U+10FFFF, and the next code is refused. 84 31 A5
  // 30 is 39420, one past the code for U+FFFF.
  const std::vector<DecodeCase> cases = {
      {bytes({0xD6, 0xD0, 0xCE, 0xC4}), "中文"},
      {bytes({0xD6, 0xD0, 0x41}), "中A"},
      {"plain", "plain"},
      {bytes({0x80}), "€"},
      {bytes({0x81, 0x30, 0x81, 0x30}), "\u0080"},
      {bytes({0x90, 0x30, 0x81, 0x30}), "\U00010000"},
      {bytes({0xE3, 0x32, 0x9A, 0x35}), "\U0010FFFF"},
      {bytes({0xA8, 0xBC}), "\u1E3F"},
      {bytes({0x81, 0x35, 0xF4, 0x37}), "\uE7C7"},
      // Malformed: an ASCII byte after a lead byte is decoded on its own.
      {bytes({0xFF, 0x41}), kR + "A"},
      {bytes({0x81, 0x20}), kR + " "},
      {bytes({0x81, 0x30, 0x20}), kR + "0 "},
      {bytes({0x81, 0x30, 0x81, 0x20}), kR + "0" + kR + " "},
      {bytes({0xD6}), kR},
      {bytes({0x81, 0x30, 0x81}), kR},
      {bytes({0x84, 0x31, 0xA5, 0x30}), kR},  // four bytes past the BMP's range
      {bytes({0xE3, 0x32, 0x9A, 0x36}), kR},  // past U+10FFFF
  };
  for (const auto& c : cases) EXPECT_EQ(decode_gb18030(c.input), c.expected) << c.expected;
}

TEST(CharsetTest, DecodesUtf16WithAndWithoutByteOrderMark) {
  // A surrogate pair joins two units: D83D and DE00 make U+1F600, stored low byte first as 3D D8
  // 00 DE. A lone surrogate costs one U+FFFD and the unit after it is still decoded.
  const std::vector<DecodeCase> cases = {
      {bytes({0xFF, 0xFE, 0x2D, 0x4E, 0x87, 0x65}), "中文"},  // LE mark
      {bytes({0xFE, 0xFF, 0x4E, 0x2D, 0x65, 0x87}), "中文"},  // BE mark
      {bytes({0x2D, 0x4E, 0x87, 0x65}), "中文"},              // no mark: LE
      {bytes({0x3D, 0xD8, 0x00, 0xDE}), "😀"},
      {bytes({0x00, 0xD8, 0x41, 0x00}), kR + "A"},  // lead surrogate alone
      {bytes({0x00, 0xDC, 0x41, 0x00}), kR + "A"},  // trail surrogate alone
      {bytes({0x41, 0x00, 0x42}), "A" + kR},        // odd byte at the end
      {bytes({0x3D, 0xD8}), kR},                    // pair cut at the end
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(decode_utf16(c.input), c.expected) << c.expected;

  // Unlike decode_utf16, the decoders with a fixed byte order keep a leading mark as the character
  // U+FEFF.
  EXPECT_EQ(decode_utf16le(bytes({0xFF, 0xFE, 0x41, 0x00})), "\uFEFFA");
  EXPECT_EQ(decode_utf16be(bytes({0x00, 0x41, 0xD8, 0x3D, 0xDE, 0x00})), "A😀");
  EXPECT_EQ(decode_utf16be(bytes({0xFE, 0xFF, 0x00, 0x41})), "\uFEFFA");
}

// The repeated units are 5 and 6 bytes long and mix character widths, so a conversion boundary can
// land inside a two-byte character or between two surrogates. State lost there would change the
// result.
TEST(CharsetTest, DecodesInputLongerThanOneConversionChunk) {
  std::string gbk;
  std::string gbk_expected;
  std::string utf16;
  std::string utf16_expected;
  for (int i = 0; i < 10000; ++i) {
    gbk += bytes({0xD6, 0xD0, 0xCE, 0xC4, 0x2E});
    gbk_expected += "中文.";
    utf16 += bytes({0x41, 0x00, 0x3D, 0xD8, 0x00, 0xDE});
    utf16_expected += "A😀";
  }
  EXPECT_EQ(decode_gb18030(gbk), gbk_expected);
  EXPECT_EQ(decode_utf16le(utf16), utf16_expected);
}

// An expected nullopt means the label is refused; an empty string is a successful decoding of
// nothing.
struct CharsetCase {
  std::string label;
  std::string input;
  std::optional<std::string> expected;
};

TEST(CharsetTest, DecodesByCharsetLabel) {
  const std::string chinese_gbk = bytes({0xD6, 0xD0, 0xCE, 0xC4});
  // Labels match in any letter case and with surrounding blanks or tabs. An encoding that maps to
  // the replacement decoder, such as iso-2022-kr, turns any non-empty input into a single U+FFFD
  // and empty input into nothing. The iso-2022-jp row switches to two-byte characters with ESC $ B
  // and back to ASCII with ESC ( B. Literals are split before "A" because a hex escape would
  // swallow that letter as another digit.
  const std::vector<CharsetCase> cases = {
      {"gbk", chinese_gbk, "中文"},
      {"GB2312", chinese_gbk, "中文"},
      {" gb18030\t", chinese_gbk, "中文"},
      {"x-gbk", bytes({0x80}), "€"},
      {"utf-16le", bytes({0x2D, 0x4E, 0x87, 0x65}), "中文"},
      {"utf-16", bytes({0x2D, 0x4E, 0x87, 0x65}), "中文"},
      {"UTF-16BE", bytes({0x4E, 0x2D, 0x65, 0x87}), "中文"},
      {"iso-8859-1", bytes({0xE9, 0x80}), "é€"},  // the label means windows-1252
      {"us-ascii", bytes({0x80}), "€"},
      {"windows-1252", bytes({0x80, 0x81, 0x9D}), "€\u0081\u009D"},
      {"windows-1251", bytes({0xCF, 0xF0}), "Пр"},
      {"koi8-r", bytes({0xC1}), "а"},
      {"shift_jis", bytes({0x82, 0xA0, 0xB1}), "あｱ"},
      {"sjis", bytes({0x80, 0xA0}), "\u0080" + kR},
      {"big5", bytes({0xA4, 0xA4, 0xA4, 0xE5}), "中文"},
      {"euc-kr", bytes({0xC7, 0xD1}), "한"},
      {"euc-jp", bytes({0xA4, 0xA2}), "あ"},
      {"iso-2022-jp", bytes({0x1B, 0x24, 0x42, 0x24, 0x22, 0x1B, 0x28, 0x42, 0x41}), "あA"},
      {"x-user-defined", bytes({0x41, 0x80, 0xFF}), "A\uF780\uF7FF"},
      {"iso-2022-kr", "abc", kR},
      {"replacement", "", ""},
      {"utf-8", "ok\xFF", "ok" + kR},
      {"UTF8", "中文", "中文"},
      {"", "中文", "中文"},
      // A byte-order mark wins over the label and is dropped.
      {"gbk", "\xEF\xBB\xBF中", "中"},
      {"windows-1252", bytes({0xFF, 0xFE, 0x41, 0x00}), "A"},
      {"utf-8", bytes({0xFE, 0xFF, 0x00, 0x41}), "A"},
      {"utf-16le",
       "\xEF\xBB\xBF"
       "A",
       "A"},
      {"utf-8",
       "\xEF\xBB\xBF"
       "A",
       "A"},
      // Labels the standard does not know, or that this build cannot decode.
      {"utf-7", "abc", std::nullopt},
      {"nonsense", "abc", std::nullopt},
      {"iso-8859-16", "abc", std::nullopt},
      {"gbk2", "abc", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(decode_by_charset(c.input, c.label), c.expected) << c.label;
}

TEST(CharsetTest, UnknownLabelFallsBackToUtf8) {
  // The fallback also drops the UTF-8 mark and replaces the ill-formed byte.
  EXPECT_EQ(decode_by_charset_or_utf8("\xEF\xBB\xBFok\xFF", "nonsense"), "ok" + kR);
  EXPECT_EQ(decode_by_charset_or_utf8(bytes({0xD6, 0xD0}), "GBK"), "中");
}

TEST(CharsetTest, MapsLabelsToEncodingNames) {
  const std::vector<std::pair<std::string, std::string>> aliases = {
      {"iso-8859-1", "windows-1252"},
      {"ascii", "windows-1252"},
      {"gb2312", "GBK"},
      {"chinese", "GBK"},
      {"unicode", "UTF-16LE"},
      {"\tUTF-8 ", "UTF-8"},
      {"ks_c_5601-1987", "EUC-KR"},
      {"ms932", "Shift_JIS"},
      {"tis-620", "windows-874"},
      {"latin5", "windows-1254"},
      {"logical", "ISO-8859-8-I"},
      {"hz-gb-2312", "replacement"},
  };
  for (const auto& [label, name] : aliases) EXPECT_EQ(encoding_name_for_label(label), name);
  // Only listed spellings count: "latin-1" is no label, though "latin5" above is one.
  EXPECT_EQ(encoding_name_for_label("latin-1"), std::nullopt);

  // Every encoding is named by its own name, in any letter case.
  for (const Encoding& encoding : all_encodings()) {
    EXPECT_EQ(encoding_name_for_label(encoding.name), encoding.name);
  }
}

TEST(CharsetTest, EveryIcuConverterOfTheTableOpens) {
  for (const Encoding& encoding : all_encodings()) {
    // Encodings with another kind of decoder have no converter to open.
    if (encoding.kind != DecoderKind::kIcu) continue;
    EXPECT_NO_THROW(decode_with_icu("abc", encoding.icu_name, encoding.fix)) << encoding.name;
  }
  // Shows that a converter which cannot be opened throws, so the loop above would notice a wrong
  // name.
  EXPECT_THROW(decode_with_icu("abc", "no-such-converter", LoneByteFix::kNone), std::runtime_error);
}

TEST(CharsetTest, EncodesUtf16LittleEndian) {
  EXPECT_EQ(encode_utf16le("A中😀"), bytes({0x41, 0x00, 0x2D, 0x4E, 0x3D, 0xD8, 0x00, 0xDE}));
  EXPECT_EQ(encode_utf16le(""), "");
  // The ill-formed byte becomes U+FFFD before encoding, hence FD FF. No byte-order mark is written
  // in front.
  EXPECT_EQ(encode_utf16le("\xFF"), bytes({0xFD, 0xFF}));
  const std::string text = "try { x } catch {}\n中文😀\r\n";
  EXPECT_EQ(decode_utf16le(encode_utf16le(text)), text);
}

}  // namespace
}  // namespace quenlow::text
