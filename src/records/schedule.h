// When a scheduled task runs: a JSON object tagged by "kind" ("at", "every" or "cron") whose
// variant members stand beside the tag. Also read from an array: the kind, then the members.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "support/json/record.h"

namespace quenlow::records {

// The record names read "struct variant ScheduleSpec::…" in error texts.

// A single run at a local wall-clock time, "%Y-%m-%dT%H:%M".
struct ScheduleAt {
  std::string at;

  static constexpr auto json_record() {
    return json::record("variant ScheduleSpec::At", json::field("at", &ScheduleAt::at));
  }
};

// A run every `every_ms` milliseconds (any signed 64-bit value is readable).
struct ScheduleEvery {
  std::int64_t every_ms = 0;

  static constexpr auto json_record() {
    return json::record("variant ScheduleSpec::Every",
                        json::field("everyMs", &ScheduleEvery::every_ms));
  }
};

// Runs at the times of a five-field cron expression.
struct ScheduleCron {
  std::string expr;
  std::optional<std::string> tz;  // zone name for the holiday test
  bool skip_holidays = false;

  static constexpr auto json_record() {
    return json::record(
        "variant ScheduleSpec::Cron", json::field("expr", &ScheduleCron::expr),
        json::field("tz", &ScheduleCron::tz),
        json::field("skipHolidays", &ScheduleCron::skip_holidays, json::kDefaulted));
  }
};

using ScheduleSpec = std::variant<ScheduleAt, ScheduleEvery, ScheduleCron>;

// The tag of the variant held: "at", "every" or "cron".
std::string_view schedule_kind(const ScheduleSpec& spec);

}  // namespace quenlow::records

namespace quenlow::json {

// Written as {"kind":…, then the variant's members}. Read strictly: "missing field `kind`",
// "duplicate field `kind`", "unknown variant `x`, expected one of `at`, `every`, `cron`", and
// the variant's own field errors.
template <>
struct Codec<records::ScheduleSpec> {
  static void write(Writer& writer, const records::ScheduleSpec& spec);
  static void read(Reader& reader, records::ScheduleSpec& out);
};

}  // namespace quenlow::json
