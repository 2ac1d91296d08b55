// `ScheduledTask`: one row of `scheduled_tasks`. `schedule` and `payload` are nested JSON, read
// from their stored text.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "db/decode.h"
#include "support/json/record.h"
#include "support/json/value.h"

namespace quenlow::db {

// A column of JSON text: the value it holds (white space around it allowed); text that is not
// JSON, or NULL, reads as null.
template <>
struct Decoder<json::Value> {
  static json::Value decode(const ColumnRef& column);
};

struct ScheduledTask {
  std::string id;
  std::optional<std::string> chat_id;
  std::string name;
  std::string cron;      // legacy form
  std::string prompt;    // legacy form
  json::Value schedule;  // null when the stored text is not JSON
  json::Value payload;   // null when the stored text is not JSON
  bool enabled = false;
  bool delete_after_run = false;
  std::optional<std::string> last_run;
  std::optional<std::string> next_run;

  void serialize(std::string& out) const;
  std::string to_json_text() const;

  static constexpr auto json_record() {
    using json::field;
    using T = ScheduledTask;
    return json::record("ScheduledTask", field("id", &T::id), field("chat_id", &T::chat_id),
                        field("name", &T::name), field("cron", &T::cron),
                        field("prompt", &T::prompt), field("schedule", &T::schedule),
                        field("payload", &T::payload), field("enabled", &T::enabled),
                        field("delete_after_run", &T::delete_after_run),
                        field("last_run", &T::last_run), field("next_run", &T::next_run));
  }
};

}  // namespace quenlow::db
