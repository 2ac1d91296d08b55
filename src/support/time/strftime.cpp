#include "support/time/strftime.h"

#include <vector>

namespace quenlow::timefmt {

std::string format_fields(const std::tm& fields, const char* pattern) {
  if (pattern == nullptr || *pattern == '\0') return std::string();
  // strftime gives 0 both for "too small" and for an empty result, so grow up to a bound.
  for (std::size_t size = 64; size <= 64 * 1024; size *= 4) {
    std::vector<char> buffer(size);
    const std::size_t written = std::strftime(buffer.data(), buffer.size(), pattern, &fields);
    if (written > 0) return std::string(buffer.data(), written);
  }
  return std::string();
}

}  // namespace quenlow::timefmt
