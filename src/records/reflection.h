// Reflection records: the model's answer, the reflection history and the trigger's state.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "support/json/record.h"

namespace quenlow::records {

// One entry of the reflection history.
struct ReflectionLogEntry {
  std::string time;     // local time, "%Y-%m-%d %H:%M:%S"
  std::string chat_id;  // empty for a run without a chat
  std::string summary;

  // The history document, a JSON array; one bad entry fails the whole history.
  static std::vector<ReflectionLogEntry> read_list(std::string_view text);
  // The history document in the indented form ("[]" when empty).
  static std::string serialize_pretty(const std::vector<ReflectionLogEntry>& entries);
  // The same list in the compact form.
  static std::string serialize_compact(const std::vector<ReflectionLogEntry>& entries);

  static constexpr auto json_record() {
    return json::record("ReflectionLogEntry", json::field("time", &ReflectionLogEntry::time),
                        json::field("chat_id", &ReflectionLogEntry::chat_id),
                        json::field("summary", &ReflectionLogEntry::summary));
  }
};

// One change the model asks for; `action` is free text ("add", "update", "remove" asked for).
struct ReflectionAction {
  std::string action;
  std::string content;

  static constexpr auto json_record() {
    return json::record("ReflectionAction",
                        json::field("action", &ReflectionAction::action, json::kDefaulted),
                        json::field("content", &ReflectionAction::content, json::kDefaulted));
  }
};

// The model's answer to the reflection prompt; read only.
struct ReflectionOutput {
  std::vector<ReflectionAction> memory;
  std::vector<ReflectionAction> profile;

  // The answer with any code fence already removed; throws json::Error.
  static ReflectionOutput deserialize(std::string_view text);

  static constexpr auto json_record() {
    return json::record("ReflectionOutput",
                        json::field("memory", &ReflectionOutput::memory, json::kDefaulted),
                        json::field("profile", &ReflectionOutput::profile, json::kDefaulted));
  }
};

// What the reflection trigger recorded when it last started a reflection.
struct ReflectionState {
  std::string last_chat_id;
  std::int64_t last_count = 0;

  // Throws json::Error.
  static ReflectionState deserialize(std::string_view text);
  // Compact JSON.
  std::string serialize() const;

  static constexpr auto json_record() {
    return json::record("ReflectionState",
                        json::field("last_chat_id", &ReflectionState::last_chat_id),
                        json::field("last_count", &ReflectionState::last_count));
  }
};

}  // namespace quenlow::records
