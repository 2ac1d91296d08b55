/*
 * Runs tables of inputs through charset_of, which reads the charset from a Content-Type value, and
 * decode_text, which turns body bytes into UTF-8. decode_text takes the whole content type, so its
 * rows cover finding the charset as well as applying it. A byte order mark outranks the declared
 * charset, and bytes that cannot be decoded become U+FFFD instead of failing the call.
 */
#include "support/http/charset.h"

#include <gtest/gtest.h>

namespace quenlow::http {
namespace {

struct CharsetCase {
  std::string_view content_type;
  std::optional<std::string> charset;
};

// The result is unquoted, trimmed and in lower case, and the parameter name matches in either
// case. An empty value counts as no charset at all.
TEST(CharsetOf, ReadsTheParameter) {
  const CharsetCase cases[] = {
      {"text/html; charset=GBK", "gbk"},
      {"text/html;charset=utf-8", "utf-8"},
      {"text/html; charset=\"ISO-8859-1\"", "iso-8859-1"},
      {"text/plain; format=flowed; Charset = windows-1252 ", "windows-1252"},
      {"text/plain; charset=", std::nullopt},
      {"text/html", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [content_type, charset] : cases) {
    EXPECT_EQ(charset_of(content_type), charset) << content_type;
  }
}

struct DecodeCase {
  std::string_view name;
  // Owns its bytes because the UTF-16 rows hold NULs, which need an explicit length: built from
  // the bare literal, "h\0i\0" would stop after the h.
  std::string bytes;
  std::string_view content_type;
  std::string text;
};

// A truncated sequence gives one U+FFFD for its two bytes, while two lone continuation bytes give
// two. Byte 80 declared as iso-8859-1 becomes the euro sign, as windows-1252 has it.
TEST(DecodeText, DecodesByDeclaredCharset) {
  const DecodeCase cases[] = {
      {"utf-8 by default", "caf\xC3\xA9", "text/plain", "caf\xC3\xA9"},
      {"no content type", "abc", "", "abc"},
      {"invalid utf-8 byte",
       "a\xFF"
       "b",
       "text/plain; charset=utf-8",
       "a\xEF\xBF\xBD"
       "b"},
      {"truncated sequence at end", "a\xE4\xB8", "text/plain", "a\xEF\xBF\xBD"},
      {"lone continuation bytes", "\x80\x80", "text/plain", "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"gbk", "\xD6\xD0\xCE\xC4", "text/html; charset=gbk", "\xE4\xB8\xAD\xE6\x96\x87"},
      {"gb2312", "\xD6\xD0\xCE\xC4", "text/html; charset=GB2312", "\xE4\xB8\xAD\xE6\x96\x87"},
      {"gb18030 four-byte", "\x81\x30\x81\x30", "text/html; charset=gb18030", "\xC2\x80"},
      {"gbk invalid tail", "\xD6\xD0\x81", "text/html; charset=gbk", "\xE4\xB8\xAD\xEF\xBF\xBD"},
      {"iso-8859-1", "caf\xE9", "text/html; charset=iso-8859-1", "caf\xC3\xA9"},
      {"latin-1 reads as windows-1252", "\x80", "text/html; charset=iso-8859-1", "\xE2\x82\xAC"},
      {"windows-1252", "\x93hi\x94", "text/plain; charset=windows-1252",
       "\xE2\x80\x9Chi\xE2\x80\x9D"},
      {"shift_jis through icu", "\x93\xFA", "text/plain; charset=shift_jis", "\xE6\x97\xA5"},
      {"utf-16 is little-endian", std::string("h\0i\0", 4), "text/plain; charset=utf-16", "hi"},
      {"utf-16be", std::string("\0h\0i", 4), "text/plain; charset=utf-16be", "hi"},
      {"utf-8 bom wins", "\xEF\xBB\xBF\xC3\xA9", "text/plain; charset=gbk", "\xC3\xA9"},
      {"utf-16le bom wins", std::string("\xFF\xFEh\0", 4), "text/plain", "h"},
      {"utf-16be bom wins", std::string("\xFE\xFF\0h", 4), "text/plain; charset=utf-8", "h"},
      {"unknown charset reads as utf-8", "caf\xC3\xA9\xFF", "text/plain; charset=x-unheard-of",
       "caf\xC3\xA9\xEF\xBF\xBD"},
  };
  for (const auto& test : cases) {
    EXPECT_EQ(decode_text(test.bytes, test.content_type), test.text) << test.name;
  }
}

}  // namespace
}  // namespace quenlow::http
