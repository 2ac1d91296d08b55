/*
 * Turns a chat into JSON text, driven by the field list in Chat::json_record.
 */
#include "db/chat.h"

#include "support/json/io.h"

namespace quenlow::db {

void Chat::serialize(std::string& out) const {
  json::Writer writer(out);
  json::write(writer, *this);
}

std::string Chat::to_json_text() const {
  return json::write(*this);
}

}  // namespace quenlow::db
