// `Message`: one row of `messages`, in `sequence` order within its chat.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "support/json/record.h"

namespace quenlow::db {

struct Message {
  std::int64_t id = 0;  // SQLite's row id
  std::string message_id;
  std::string chat_id;
  std::optional<std::string> sub_chat_id;
  std::int32_t sequence = 0;
  std::string role;
  std::string parts;  // a JSON array's text, written as a string
  std::optional<std::string> metadata;
  std::optional<std::string> searchable_text;
  std::string created_at;
  std::string updated_at;

  void serialize(std::string& out) const;

  static constexpr auto json_record() {
    using json::field;
    return json::record(
        "Message", field("id", &Message::id), field("message_id", &Message::message_id),
        field("chat_id", &Message::chat_id), field("sub_chat_id", &Message::sub_chat_id),
        field("sequence", &Message::sequence), field("role", &Message::role),
        field("parts", &Message::parts), field("metadata", &Message::metadata),
        field("searchable_text", &Message::searchable_text),
        field("created_at", &Message::created_at), field("updated_at", &Message::updated_at));
  }
};

}  // namespace quenlow::db
