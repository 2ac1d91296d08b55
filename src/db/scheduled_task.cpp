#include "db/scheduled_task.h"

#include "db/decode.h"
#include "support/json/json.h"

namespace quenlow::db {

json::Value Decoder<json::Value>::decode(const ColumnRef& column) {
  try {
    return json::parse(Decoder<std::string>::decode(column));
  } catch (const json::Error&) {
    // Text that is not JSON reads as null, as the page expects of a damaged row.
    return nullptr;
  }
}

void ScheduledTask::serialize(std::string& out) const {
  json::Writer writer(out);
  json::write(writer, *this);
}

std::string ScheduledTask::to_json_text() const {
  return json::write(*this);
}

}  // namespace quenlow::db
