#include "db/message.h"

#include "db/decode.h"
#include "support/json/io.h"

namespace quenlow::db {

Message Message::from_row(const Row& row) {
  Message message;
  message.id = get<std::int64_t>(row, "id", 0);
  message.message_id = get<std::string>(row, "message_id", 1);
  message.chat_id = get<std::string>(row, "chat_id", 2);
  message.sub_chat_id = get<std::optional<std::string>>(row, "sub_chat_id", 3);
  message.sequence = get<std::int32_t>(row, "sequence", 4);
  message.role = get<std::string>(row, "role", 5);
  message.parts = get<std::string>(row, "parts", 6);
  message.metadata = get<std::optional<std::string>>(row, "metadata", 7);
  message.searchable_text = get<std::optional<std::string>>(row, "searchable_text", 8);
  message.created_at = get<std::string>(row, "created_at", 9);
  message.updated_at = get<std::string>(row, "updated_at", 10);
  return message;
}

void Message::serialize(std::string& out) const {
  json::Writer writer(out);
  json::write(writer, *this);
}

}  // namespace quenlow::db
