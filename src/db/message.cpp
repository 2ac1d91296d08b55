/*
 * Writes a `Message` as JSON through the shared record writer.
 */
#include "db/message.h"

#include "support/json/io.h"

namespace quenlow::db {

void Message::serialize(std::string& out) const {
  json::Writer writer(out);
  json::write(writer, *this);
}

}  // namespace quenlow::db
