/*
 * Converts a chat mirror to indented JSON and back, using the field lists in its `json_record`.
 */
#include "records/mirror.h"

#include "support/json/io.h"

namespace quenlow::records {

std::string ChatMirror::serialize() const {
  return json::write(*this, json::Style::kIndented);
}

ChatMirror ChatMirror::deserialize(std::string_view text) {
  return json::read<ChatMirror>(text);
}

}  // namespace quenlow::records
