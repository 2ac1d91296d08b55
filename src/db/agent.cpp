/*
 * Turns an agent into JSON text, driven by the field list in Agent::json_record.
 */
#include "db/agent.h"

#include "support/json/io.h"

namespace quenlow::db {

void Agent::serialize(std::string& out) const {
  json::Writer writer(out);
  json::write(writer, *this);
}

std::string Agent::to_json_text() const {
  return json::write(*this);
}

}  // namespace quenlow::db
