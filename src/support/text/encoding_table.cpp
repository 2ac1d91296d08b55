/*
 * Resolves an encoding label to its row in one constant table. A row gives the encoding's name,
 * the decoder kind, the ICU converter name (null for the kinds that do not use ICU), a lone-byte
 * fix and the accepted labels in a single string. Lookup trims and lower-cases the wanted label,
 * then scans the rows in order, comparing whole labels. Rows may share a converter, as GBK and
 * gb18030 do, and still report different names. Labels in the table must be lower case, because
 * only the wanted side is folded.
 */
#include "support/text/encoding_table.h"

#include <string>

#include "support/text/case_map.h"

namespace quenlow::text {
namespace {

using K = DecoderKind;
using F = LoneByteFix;

// The WHATWG encodings with their labels (lower case, separated by blanks). ISO-8859-16 is left
// out: ICU ships no converter for it.
constexpr Encoding kEncodings[] = {
    {"UTF-8", K::kUtf8, nullptr, F::kNone,
     "unicode-1-1-utf-8 unicode11utf8 unicode20utf8 utf-8 utf8 x-unicode20utf8"},
    {"IBM866", K::kIcu, "ibm-866_P100-1995", F::kNone, "866 cp866 csibm866 ibm866"},
    {"ISO-8859-2", K::kIcu, "ISO-8859-2", F::kNone,
     "csisolatin2 iso-8859-2 iso-ir-101 iso8859-2 iso88592 iso_8859-2 iso_8859-2:1987 l2 latin2"},
    {"ISO-8859-3", K::kIcu, "ISO-8859-3", F::kNone,
     "csisolatin3 iso-8859-3 iso-ir-109 iso8859-3 iso88593 iso_8859-3 iso_8859-3:1988 l3 latin3"},
    {"ISO-8859-4", K::kIcu, "ISO-8859-4", F::kNone,
     "csisolatin4 iso-8859-4 iso-ir-110 iso8859-4 iso88594 iso_8859-4 iso_8859-4:1988 l4 latin4"},
    {"ISO-8859-5", K::kIcu, "ISO-8859-5", F::kNone,
     "csisolatincyrillic cyrillic iso-8859-5 iso-ir-144 iso8859-5 iso88595 iso_8859-5 "
     "iso_8859-5:1988"},
    {"ISO-8859-6", K::kIcu, "ISO-8859-6", F::kNone,
     "arabic asmo-708 csiso88596e csiso88596i csisolatinarabic ecma-114 iso-8859-6 iso-8859-6-e "
     "iso-8859-6-i iso-ir-127 iso8859-6 iso88596 iso_8859-6 iso_8859-6:1987"},
    {"ISO-8859-7", K::kIcu, "ISO-8859-7", F::kNone,
     "csisolatingreek ecma-118 elot_928 greek greek8 iso-8859-7 iso-ir-126 iso8859-7 iso88597 "
     "iso_8859-7 iso_8859-7:1987 sun_eu_greek"},
    {"ISO-8859-8", K::kIcu, "ISO-8859-8", F::kNone,
     "csiso88598e csisolatinhebrew hebrew iso-8859-8 iso-8859-8-e iso-ir-138 iso8859-8 iso88598 "
     "iso_8859-8 iso_8859-8:1988 visual"},
    {"ISO-8859-8-I", K::kIcu, "ISO-8859-8", F::kNone, "csiso88598i iso-8859-8-i logical"},
    {"ISO-8859-10", K::kIcu, "ISO-8859-10", F::kNone,
     "csisolatin6 iso-8859-10 iso-ir-157 iso8859-10 iso885910 l6 latin6"},
    {"ISO-8859-13", K::kIcu, "ISO-8859-13", F::kNone, "iso-8859-13 iso8859-13 iso885913"},
    {"ISO-8859-14", K::kIcu, "ISO-8859-14", F::kNone, "iso-8859-14 iso8859-14 iso885914"},
    {"ISO-8859-15", K::kIcu, "ISO-8859-15", F::kNone,
     "csisolatin9 iso-8859-15 iso8859-15 iso885915 iso_8859-15 l9"},
    {"KOI8-R", K::kIcu, "KOI8-R", F::kNone, "cskoi8r koi koi8 koi8-r koi8_r"},
    {"KOI8-U", K::kIcu, "KOI8-U", F::kNone, "koi8-ru koi8-u"},
    {"macintosh", K::kIcu, "macos-0_2-10.2", F::kNone, "csmacintosh mac macintosh x-mac-roman"},
    {"windows-874", K::kIcu, "windows-874-2000", F::kNone,
     "dos-874 iso-8859-11 iso8859-11 iso885911 tis-620 windows-874"},
    {"windows-1250", K::kIcu, "windows-1250", F::kNone, "cp1250 windows-1250 x-cp1250"},
    {"windows-1251", K::kIcu, "windows-1251", F::kNone, "cp1251 windows-1251 x-cp1251"},
    {"windows-1252", K::kIcu, "windows-1252", F::kNone,
     "ansi_x3.4-1968 ascii cp1252 cp819 csisolatin1 ibm819 iso-8859-1 iso-ir-100 iso8859-1 "
     "iso88591 iso_8859-1 iso_8859-1:1987 l1 latin1 us-ascii windows-1252 x-cp1252"},
    {"windows-1253", K::kIcu, "windows-1253", F::kNone, "cp1253 windows-1253 x-cp1253"},
    {"windows-1254", K::kIcu, "windows-1254", F::kNone,
     "cp1254 csisolatin5 iso-8859-9 iso-ir-148 iso8859-9 iso88599 iso_8859-9 iso_8859-9:1989 l5 "
     "latin5 windows-1254 x-cp1254"},
    {"windows-1255", K::kIcu, "windows-1255", F::kNone, "cp1255 windows-1255 x-cp1255"},
    {"windows-1256", K::kIcu, "windows-1256", F::kNone, "cp1256 windows-1256 x-cp1256"},
    {"windows-1257", K::kIcu, "windows-1257", F::kNone, "cp1257 windows-1257 x-cp1257"},
    {"windows-1258", K::kIcu, "windows-1258", F::kNone, "cp1258 windows-1258 x-cp1258"},
    {"x-mac-cyrillic", K::kIcu, "macos-7_3-10.2", F::kNone, "x-mac-cyrillic x-mac-ukrainian"},
    {"GBK", K::kIcu, "gb18030", F::kGbEuro,
     "chinese csgb2312 csiso58gb231280 gb2312 gb_2312 gb_2312-80 gbk iso-ir-58 x-gbk"},
    {"gb18030", K::kIcu, "gb18030", F::kGbEuro, "gb18030"},
    {"Big5", K::kIcu, "windows-950-2000", F::kNone, "big5 big5-hkscs cn-big5 csbig5 x-x-big5"},
    {"EUC-JP", K::kIcu, "EUC-JP", F::kNone, "cseucpkdfmtjapanese euc-jp x-euc-jp"},
    {"ISO-2022-JP", K::kIcu, "ISO-2022-JP", F::kNone, "csiso2022jp iso-2022-jp"},
    {"Shift_JIS", K::kIcu, "ibm-943_P15A-2003", F::kSjisC1_80,
     "csshiftjis ms932 ms_kanji shift-jis shift_jis sjis windows-31j x-sjis"},
    {"EUC-KR", K::kIcu, "windows-949-2000", F::kNone,
     "cseuckr csksc56011987 euc-kr iso-ir-149 korean ks_c_5601-1987 ks_c_5601-1989 ksc5601 "
     "ksc_5601 windows-949"},
    {"replacement", K::kReplacement, nullptr, F::kNone,
     "csiso2022kr hz-gb-2312 iso-2022-cn iso-2022-cn-ext iso-2022-kr replacement"},
    {"UTF-16BE", K::kIcu, "UTF-16BE", F::kNone, "unicodefffe utf-16be"},
    {"UTF-16LE", K::kIcu, "UTF-16LE", F::kNone,
     "csunicode iso-10646-ucs-2 ucs-2 unicode unicodefeff utf-16 utf-16le"},
    {"x-user-defined", K::kUserDefined, nullptr, F::kNone, "x-user-defined"},
};

// A fixed set that does not depend on the locale. Vertical tab is not in it, though std::isspace
// accepts that in the "C" locale.
bool is_ascii_white_space(char c) {
  return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ';
}

// Returns a view into the caller's characters, so it is valid only as long as they are. Text made
// of white space alone comes back empty.
std::string_view strip_ascii_white_space(std::string_view text) {
  while (!text.empty() && is_ascii_white_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_ascii_white_space(text.back())) text.remove_suffix(1);
  return text;
}

// Compares whole labels, so "utf" does not match "utf-8". With "koi8-ru koi8-u" and "koi8-u"
// wanted, the first label differs, eight characters are dropped and the remainder matches. Labels
// must be separated by exactly one blank: a doubled one would form an empty label.
bool has_label(std::string_view labels, std::string_view wanted) {
  while (!labels.empty()) {
    const std::size_t blank = labels.find(' ');
    // For the last label `blank` is npos, and substr then takes all that is left.
    if (labels.substr(0, blank) == wanted) return true;
    // Without this exit npos + 1 would wrap to 0, nothing would be removed and the loop would
    // never end.
    if (blank == std::string_view::npos) break;
    labels.remove_prefix(blank + 1);
  }
  return false;
}

}  // namespace

// The span covers static storage, so it and pointers to its rows stay valid for the whole run.
std::span<const Encoding> all_encodings() {
  return kEncodings;
}

// " GB2312\n" is trimmed and folded to "gb2312", which is found in the GBK row. The pointer
// returned refers to the static table; the caller does not own it.
const Encoding* find_encoding(std::string_view label) {
  const std::string wanted = to_ascii_lower(strip_ascii_white_space(label));
  // Empty or all-blank labels name nothing. The UTF-8 default for an empty label is applied by
  // decode_by_charset before it calls here.
  if (wanted.empty()) return nullptr;
  // The loop variable has to be a reference: the address returned must be that of the table row,
  // not of a copy that dies with the iteration. The first match wins, so a label added to two rows
  // would resolve to the earlier one.
  for (const Encoding& encoding : kEncodings) {
    if (has_label(encoding.labels, wanted)) return &encoding;
  }
  return nullptr;
}

}  // namespace quenlow::text
