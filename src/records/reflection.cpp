/*
 * Moves the reflection records between JSON text and structs through their `json_record` lists.
 * The history can be written indented or compact, the state is written compact, and the model's
 * answer is only read.
 */
#include "records/reflection.h"

#include "support/json/io.h"

namespace quenlow::records {

std::vector<ReflectionLogEntry> ReflectionLogEntry::read_list(std::string_view text) {
  return json::read<std::vector<ReflectionLogEntry>>(text);
}

std::string ReflectionLogEntry::serialize_pretty(const std::vector<ReflectionLogEntry>& entries) {
  return json::write(entries, json::Style::kIndented);
}

std::string ReflectionLogEntry::serialize_compact(const std::vector<ReflectionLogEntry>& entries) {
  // Leaving out the style argument gives the compact form.
  return json::write(entries);
}

ReflectionOutput ReflectionOutput::deserialize(std::string_view text) {
  return json::read<ReflectionOutput>(text);
}

ReflectionState ReflectionState::deserialize(std::string_view text) {
  return json::read<ReflectionState>(text);
}

std::string ReflectionState::serialize() const {
  return json::write(*this);
}

}  // namespace quenlow::records
