// The conversation mirror: a JSON copy of one chat and its messages kept in the workspace,
// written in the indented form and read back when a folder is bound.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/json/record.h"

namespace quenlow::records {

// One message of a mirrored chat.
struct MessageMirror {
  std::string message_id;
  std::int32_t sequence = 0;
  std::string role;
  std::string parts;  // the stored JSON text of the parts array, carried as one string
  std::optional<std::string> metadata;
  std::optional<std::string> searchable_text;

  static constexpr auto json_record() {
    return json::record("MessageMirror", json::field("message_id", &MessageMirror::message_id),
                        json::field("sequence", &MessageMirror::sequence),
                        json::field("role", &MessageMirror::role),
                        json::field("parts", &MessageMirror::parts),
                        json::field("metadata", &MessageMirror::metadata),
                        json::field("searchable_text", &MessageMirror::searchable_text));
  }
};

// One chat with its messages in ascending `sequence`.
struct ChatMirror {
  std::string id;
  std::string title;
  std::optional<std::string> model;
  std::optional<std::string> agent_id;
  std::optional<std::string> workspace_mode;
  std::optional<std::string> team_mode;
  std::optional<std::string> task_id;
  std::string created_at;  // the stored texts, unchanged
  std::string updated_at;
  std::vector<MessageMirror> messages;

  // The indented form, no line break at the end.
  std::string serialize() const;
  // Throws json::Error; one bad message fails the whole mirror.
  static ChatMirror deserialize(std::string_view text);

  static constexpr auto json_record() {
    return json::record(
        "ChatMirror", json::field("id", &ChatMirror::id), json::field("title", &ChatMirror::title),
        json::field("model", &ChatMirror::model), json::field("agent_id", &ChatMirror::agent_id),
        json::field("workspace_mode", &ChatMirror::workspace_mode),
        json::field("team_mode", &ChatMirror::team_mode),
        json::field("task_id", &ChatMirror::task_id),
        json::field("created_at", &ChatMirror::created_at),
        json::field("updated_at", &ChatMirror::updated_at),
        json::field("messages", &ChatMirror::messages));
  }
};

}  // namespace quenlow::records
