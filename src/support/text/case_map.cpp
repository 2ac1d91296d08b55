/*
 * Lower-cases text by the cheapest route its bytes allow: pure ASCII is mapped byte by byte, the
 * rest goes through ICU, after repair if it is not valid UTF-8. The ASCII-only functions share the
 * per-character mapping from the header and never call ICU.
 */
#include "support/text/case_map.h"

#include <unicode/bytestream.h>
#include <unicode/casemap.h>
#include <unicode/stringpiece.h>

#include <algorithm>
#include <stdexcept>

#include "support/text/utf8.h"

namespace quenlow::text {
namespace {

bool is_ascii(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

std::string icu_lower(std::string_view valid_utf8) {
  std::string out;
  out.reserve(valid_utf8.size());
  icu::StringByteSink<std::string> sink(&out);
  // Must start as success, since ICU functions return without working when handed a failure code.
  UErrorCode status = U_ZERO_ERROR;
  // "" is the root locale: no Turkish or Lithuanian rules whatever the process locale says.
  icu::CaseMap::utf8ToLower(
      "", 0, icu::StringPiece(valid_utf8.data(), static_cast<int32_t>(valid_utf8.size())), sink,
      nullptr, status);
  if (U_FAILURE(status)) throw std::runtime_error(u_errorName(status));
  return out;
}

}  // namespace

std::string to_lower(std::string_view text) {
  if (is_ascii(text)) return to_ascii_lower(text);
  if (is_valid_utf8(text)) return icu_lower(text);
  return icu_lower(to_utf8_lossy(text));
}

std::string to_ascii_lower(std::string_view text) {
  std::string out(text);
  // The lambda selects the char overload; the bare overloaded name could not be deduced.
  std::transform(out.begin(), out.end(), out.begin(), [](char c) { return to_ascii_lower(c); });
  return out;
}

bool equals_ignore_ascii_case(std::string_view a, std::string_view b) {
  // Sizes are compared first, as std::equal would otherwise read past a shorter `b`.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return to_ascii_lower(x) == to_ascii_lower(y);
         });
}

}  // namespace quenlow::text
