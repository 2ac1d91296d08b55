// UTF-8 and charset helpers: every decoder answers valid UTF-8 whatever the bytes, valid UTF-8
// passes the lossy decoder unchanged, and the cuts land on character boundaries.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_check.h"
#include "support/http/charset.h"
#include "support/text/case_map.h"
#include "support/text/charset.h"
#include "support/text/utf8.h"

using namespace quenlow;

namespace {

void check_utf8(const std::string& text, const char* what) {
  fuzz::check(text::is_valid_utf8(text), what);
}

// Expects valid UTF-8, since a prefix cut from broken text could fail the validity check through
// no fault of the cut.
void check_cuts(std::string_view text) {
  const std::size_t chars = text::char_count(text);
  // None, half, all and one too many: 5 characters give 0, 2, 5 and 6, and last_chars must then
  // keep 0, 2, 5 and 5.
  for (std::size_t n : {std::size_t{0}, chars / 2, chars, chars + 1}) {
    fuzz::check(text::is_char_boundary(text, text::take_chars(text, n).size()), "take_chars");
    fuzz::check(text::char_count(text::last_chars(text, n)) == std::min(n, chars), "last_chars");
  }
  // These are byte offsets and may fall inside a character: a 2-byte and a 3-byte character give
  // 0, 1, 2 and 5, and at 1 truncate_bytes can only keep nothing.
  for (std::size_t i : {std::size_t{0}, text.size() / 3, text.size() / 2, text.size()}) {
    fuzz::check(text::is_char_boundary(text, text::floor_char_boundary(text, i)), "floor");
    fuzz::check(text::is_char_boundary(text, text::ceil_char_boundary(text, i)), "ceil");
    const std::string_view cut = text::truncate_bytes(text, i);
    fuzz::check(cut.size() <= i && text::is_valid_utf8(cut), "truncate_bytes");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes = fuzz::as_text(data, size);
  const std::string lossy = text::to_utf8_lossy(bytes);
  check_utf8(lossy, "to_utf8_lossy");
  // Holds in both directions: broken input must also come out different.
  fuzz::check(text::is_valid_utf8(bytes) == (lossy == bytes), "valid text passes unchanged");
  check_cuts(lossy);
  check_utf8(text::to_lower(bytes), "to_lower");

  check_utf8(text::decode_gb18030(bytes), "decode_gb18030");
  check_utf8(text::decode_utf16(bytes), "decode_utf16");
  check_utf8(text::decode_utf16be(bytes), "decode_utf16be");
  // Starts from the lossy text because raw bytes may be no valid UTF-8 and could not come back
  // equal.
  const std::string utf16 = text::encode_utf16le(lossy);
  fuzz::check(text::decode_utf16le(utf16) == lossy, "UTF-16 round trip");

  // The first line names a charset, as a Content-Type would; the rest are the body's bytes.
  const auto [label, body] = fuzz::split_first_line(bytes);
  // Without a line feed the label is empty and the body is the whole input. A label that yields no
  // decoder result is accepted.
  if (const auto decoded = text::decode_by_charset(body, label)) {
    check_utf8(*decoded, "decode_by_charset");
  }
  const std::string content_type = "text/html; charset=" + std::string(label);
  // The results are dropped; these two calls only have to return normally.
  http::charset_of(label);
  http::charset_of(content_type);
  check_utf8(http::decode_text(body, label), "decode_text");
  check_utf8(http::decode_text(body, content_type), "decode_text with a charset");
  return 0;
}
