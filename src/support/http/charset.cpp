/*
 * Picks the charset parameter out of a Content-Type value and hands it, or an empty name when
 * there is none, to the text decoder.
 */
#include "support/http/charset.h"

#include "support/http/headers.h"
#include "support/text/case_map.h"
#include "support/text/charset.h"
#include "support/text/trim.h"

namespace quenlow::http {

std::optional<std::string> charset_of(std::string_view content_type) {
  size_t start = content_type.find(';');
  while (start != std::string_view::npos) {
    const size_t end = content_type.find(';', start + 1);
    // At the last parameter `end` is npos, and the count is still large enough for substr to take
    // all that remains.
    const std::string_view parameter =
        text::trim_blanks(content_type.substr(start + 1, end - start - 1));
    const size_t equals = parameter.find('=');
    if (equals != std::string_view::npos &&
        text::equals_ignore_ascii_case(text::trim_blanks(parameter.substr(0, equals)), "charset")) {
      std::string_view value = text::trim_blanks(parameter.substr(equals + 1));
      if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
        value = value.substr(1, value.size() - 2);
      }
      // The first charset parameter decides: an empty one counts as absent, and later ones are not
      // looked at.
      if (value.empty()) return std::nullopt;
      return text::to_ascii_lower(value);
    }
    start = end;
  }
  return std::nullopt;
}

std::string decode_text(std::string_view bytes, std::string_view content_type) {
  return text::decode_by_charset_or_utf8(bytes, charset_of(content_type).value_or(""));
}

}  // namespace quenlow::http
