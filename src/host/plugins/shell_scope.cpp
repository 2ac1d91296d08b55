#include "host/plugins/shell_scope.h"

#include <re2/re2.h>

namespace quenlow::host::plugins {

namespace {

// kShellOpenPattern with a Unicode word class (RE2's \w is ASCII only): letters, marks, decimal
// and letter numbers and connector punctuation. Case-sensitive, anchored at the start only.
constexpr std::string_view kUnicodePattern =
    R"(^((mailto:[\pL\pM\p{Nd}\p{Nl}\p{Pc}]+)|(tel:[\pL\pM\p{Nd}\p{Nl}\p{Pc}]+)|)"
    R"((https?://[\pL\pM\p{Nd}\p{Nl}\p{Pc}]+)).+)";

}  // namespace

std::optional<std::string> shell_open_refusal(std::string_view path) {
  static const RE2 pattern(kUnicodePattern);
  if (RE2::PartialMatch(path, pattern)) return std::nullopt;
  return "Scoped command argument at position 0 was found, but failed regex validation " +
         std::string(kShellOpenPattern);
}

}  // namespace quenlow::host::plugins
