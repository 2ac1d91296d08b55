/*
 * Finds a header by scanning in stored order; the lengths are compared first because strncasecmp
 * alone would accept `Content-Type` for `Content`.
 */
#include "fakes/recorded_request.h"

#include <strings.h>

namespace quenlow::fakes {

std::optional<std::string> RecordedRequest::header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (key.size() == name.size() && strncasecmp(key.data(), name.data(), name.size()) == 0) {
      return value;
    }
  }
  return std::nullopt;
}

}  // namespace quenlow::fakes
