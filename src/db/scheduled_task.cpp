#include "db/scheduled_task.h"

#include "db/decode.h"
#include "support/json/json.h"

namespace quenlow::db {

namespace {

// One JSON value with white space around it allowed; anything else is null.
json::Value parse_or_null(const std::string& text) {
  try {
    return json::parse(text);
  } catch (const json::Error&) {
    return nullptr;
  }
}

}  // namespace

ScheduledTask ScheduledTask::from_row(const Row& row) {
  ScheduledTask task;
  task.id = get_at<std::string>(row, 0);
  task.chat_id = get_at<std::optional<std::string>>(row, 1);
  task.name = get_at<std::string>(row, 2);
  task.cron = get_at<std::string>(row, 3);
  task.prompt = get_at<std::string>(row, 4);
  const auto schedule_text = get_at<std::string>(row, 5);
  const auto payload_text = get_at<std::string>(row, 6);
  task.enabled = get_at<bool>(row, 7);
  task.delete_after_run = get_at<bool>(row, 8);
  task.last_run = get_at<std::optional<std::string>>(row, 9);
  task.next_run = get_at<std::optional<std::string>>(row, 10);
  task.schedule = parse_or_null(schedule_text);
  task.payload = parse_or_null(payload_text);
  return task;
}

void ScheduledTask::serialize(std::string& out) const {
  json::Writer writer(out);
  json::write(writer, *this);
}

std::string ScheduledTask::to_json_text() const {
  return json::write(*this);
}

}  // namespace quenlow::db
