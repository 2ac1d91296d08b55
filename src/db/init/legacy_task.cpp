/*
 * Converts an old scheduled task, a short schedule word and a prompt, into a name and two JSON
 * texts. An unreadable schedule never fails: it falls back to a default.
 */
#include "db/init/legacy_task.h"

#include <charconv>
#include <nlohmann/json.hpp>
#include <optional>

#include "support/json/json.h"
#include "support/text/utf8.h"

namespace quenlow::db::init {

namespace {

constexpr std::int64_t kDefaultMinutes = 60;
constexpr std::int64_t kMsPerMinute = 60'000;
constexpr std::size_t kNameBytes = 24;

// An optional sign, then one or more decimal digits, nothing else, within 64 bits.
std::optional<std::int64_t> parse_i64(std::string_view text) {
  std::string_view digits = text;
  if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) digits.remove_prefix(1);
  if (digits.empty()) return std::nullopt;
  // Besides letters, this stops a second sign: "+-5" would otherwise lose its plus below and parse
  // as -5.
  for (const char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  // from_chars takes '-' but not '+'.
  if (text.front() == '+') text.remove_prefix(1);
  std::int64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::optional<std::int64_t> checked_mul(std::int64_t a, std::int64_t b) {
  std::int64_t out = 0;
  if (__builtin_mul_overflow(a, b, &out)) return std::nullopt;
  return out;
}

std::string legacy_name(std::string_view prompt) {
  // The limit counts bytes, not characters, and the ellipsis comes on top of it.
  if (prompt.size() <= kNameBytes) return std::string(prompt);
  return std::string(text::truncate_bytes(prompt, kNameBytes)) + "…";
}

}  // namespace

// "30m" gives 1800000 and "2h" gives 7200000. An unreadable number counts as 60 before "m" and as
// 1 before "h", so "xm" and "xh" both give 3600000. Any other ending, an empty text or an overflow
// gives that hour too.
std::int64_t legacy_every_ms(std::string_view rest) {
  std::optional<std::int64_t> ms;
  if (!rest.empty() && rest.back() == 'm') {
    const auto minutes = parse_i64(rest.substr(0, rest.size() - 1)).value_or(kDefaultMinutes);
    ms = checked_mul(minutes, kMsPerMinute);
  } else if (!rest.empty() && rest.back() == 'h') {
    const auto hours = parse_i64(rest.substr(0, rest.size() - 1)).value_or(1);
    // Both products are checked, since hours that fit as minutes can still overflow as
    // milliseconds.
    if (const auto minutes = checked_mul(hours, 60)) ms = checked_mul(*minutes, kMsPerMinute);
  }
  return ms.value_or(kDefaultMinutes * kMsPerMinute);
}

LegacyTaskConversion convert_legacy_task(std::string_view cron, std::string_view prompt) {
  constexpr std::string_view kEvery = "every_";
  json::Value schedule;
  if (cron == "hourly") {
    schedule = {{"kind", "cron"}, {"expr", "0 * * * *"}};
  } else if (cron.starts_with(kEvery)) {
    // Only the part after the prefix is passed on: "every_30m" arrives as "30m".
    schedule = {{"kind", "every"}, {"everyMs", legacy_every_ms(cron.substr(kEvery.size()))}};
  } else {
    // "daily" and every value no rule names.
    schedule = {{"kind", "cron"}, {"expr", "0 9 * * *"}};
  }
  const json::Value payload = {{"kind", "agentTurn"}, {"message", std::string(prompt)}};
  return {legacy_name(prompt), json::dump(schedule), json::dump(payload)};
}

}  // namespace quenlow::db::init
