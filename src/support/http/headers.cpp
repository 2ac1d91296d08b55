/*
 * Finds a field by a front-to-back scan; the returned view points into `headers`, so that list
 * must outlive it.
 */
#include "support/http/headers.h"

#include "support/text/case_map.h"

namespace quenlow::http {

std::optional<std::string_view> find_header(const Headers& headers, std::string_view name) {
  for (const Header& header : headers) {
    if (text::equals_ignore_ascii_case(header.name, name)) return header.value;
  }
  return std::nullopt;
}

}  // namespace quenlow::http
