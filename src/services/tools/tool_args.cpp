/*
 * Reads one tool argument as an unsigned 64-bit number, so that callers get none for a missing
 * member, a string, a fraction or a negative number.
 */
#include "services/tools/tool_args.h"

#include <nlohmann/json.hpp>

#include "support/json/lookup.h"

namespace quenlow::services::tools {

std::optional<std::uint64_t> non_negative_integer_arg(const json::Value& args, const char* key) {
  const json::Value* value = json::find_member(args, key);
  if (value == nullptr) return std::nullopt;
  if (value->is_number_unsigned()) return value->get<std::uint64_t>();
  // A whole number held as signed still counts when it is not negative: 5 passes, -1 gives none.
  if (value->is_number_integer()) {
    const auto signed_value = value->get<std::int64_t>();
    if (signed_value >= 0) return static_cast<std::uint64_t>(signed_value);
  }
  return std::nullopt;
}

}  // namespace quenlow::services::tools
