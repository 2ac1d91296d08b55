#include "db/session.h"

#include "support/json/io.h"

namespace quenlow::db {

void Session::serialize(std::string& out) const {
  json::Writer writer(out);
  json::write(writer, *this);
}

std::string Session::to_json_text() const {
  return json::write(*this);
}

}  // namespace quenlow::db
