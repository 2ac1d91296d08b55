/*
 * Builds the stream and command payloads in their fixed shapes, and writes the file list as
 * indented JSON.
 */
#include "records/events.h"

#include <utility>

#include "support/json/io.h"

namespace quenlow::records {

StreamChunkPayload StreamChunkPayload::text_chunk(std::string chat_id, std::string content) {
  // Values are matched to fields by position, so the order of the record's members must not change
  // without changing these factories too.
  return {std::move(chat_id), std::move(content), std::nullopt, false, std::nullopt};
}

StreamChunkPayload StreamChunkPayload::reasoning_chunk(std::string chat_id, std::string reasoning) {
  return {std::move(chat_id), "", std::move(reasoning), false, std::nullopt};
}

StreamChunkPayload StreamChunkPayload::end_chunk(std::string chat_id,
                                                 std::optional<TokenUsage> usage) {
  return {std::move(chat_id), "", std::nullopt, true, usage};
}

CommandOutputEvent CommandOutputEvent::line_event(std::string session_id, std::string line,
                                                  std::string stream) {
  return {std::move(session_id), std::move(line), std::move(stream), false, std::nullopt};
}

CommandOutputEvent CommandOutputEvent::final_event(std::string session_id, std::int32_t exit_code) {
  // The final event also names "stdout", and a blank output line has an empty `line` too, so only
  // `done` and `exit_code` tell the two kinds apart.
  return {std::move(session_id), "", "stdout", true, exit_code};
}

std::string FileStamp::serialize_list(const std::vector<FileStamp>& stamps) {
  return json::write(stamps, json::Style::kIndented);
}

}  // namespace quenlow::records
