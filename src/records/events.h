// Payloads of the events sent to every window, and the entries of the knowledge file list.
// Written only; every key is written every time, none as null.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/json/record.h"

namespace quenlow::records {

// Token counts of one answer, as the server reported them.
struct TokenUsage {
  std::uint32_t prompt_tokens = 0;
  std::uint32_t completion_tokens = 0;

  static constexpr auto json_record() {
    return json::record("TokenUsage", json::field("prompt_tokens", &TokenUsage::prompt_tokens),
                        json::field("completion_tokens", &TokenUsage::completion_tokens));
  }
};

// One piece of a streamed answer.
struct StreamChunkPayload {
  static constexpr std::string_view kEvent = "agent:stream_chunk";

  std::string chat_id;
  std::string content;  // empty when the chunk carries no text
  std::optional<std::string> reasoning;
  bool done = false;  // true on the chunk that ends the answer
  std::optional<TokenUsage> usage;

  // The three kinds the agent loop sends.
  static StreamChunkPayload text_chunk(std::string chat_id, std::string content);
  static StreamChunkPayload reasoning_chunk(std::string chat_id, std::string reasoning);
  static StreamChunkPayload end_chunk(std::string chat_id, std::optional<TokenUsage> usage);

  static constexpr auto json_record() {
    return json::record("StreamChunkPayload", json::field("chat_id", &StreamChunkPayload::chat_id),
                        json::field("content", &StreamChunkPayload::content),
                        json::field("reasoning", &StreamChunkPayload::reasoning),
                        json::field("done", &StreamChunkPayload::done),
                        json::field("usage", &StreamChunkPayload::usage));
  }
};

// Progress of one run of the workspace indexer.
struct IndexProgress {
  static constexpr std::string_view kEvent = "index:progress";

  std::uint64_t indexed = 0;  // never above `total`
  std::uint64_t total = 0;
  bool done = false;
  std::optional<std::string> error;  // the run's first failure

  static constexpr auto json_record() {
    return json::record("IndexProgress", json::field("indexed", &IndexProgress::indexed),
                        json::field("total", &IndexProgress::total),
                        json::field("done", &IndexProgress::done),
                        json::field("error", &IndexProgress::error));
  }
};

// One output line of a streamed command run, or its final event.
struct CommandOutputEvent {
  static constexpr std::string_view kEvent = "executor:output";

  std::string session_id;
  std::string line;    // without its line end; empty in the final event
  std::string stream;  // "stdout" or "stderr"
  bool done = false;
  std::optional<std::int32_t> exit_code;  // set in the final event only

  static CommandOutputEvent line_event(std::string session_id, std::string line,
                                       std::string stream);
  static CommandOutputEvent final_event(std::string session_id, std::int32_t exit_code);

  static constexpr auto json_record() {
    return json::record("CommandOutputEvent",
                        json::field("session_id", &CommandOutputEvent::session_id),
                        json::field("line", &CommandOutputEvent::line),
                        json::field("stream", &CommandOutputEvent::stream),
                        json::field("done", &CommandOutputEvent::done),
                        json::field("exit_code", &CommandOutputEvent::exit_code));
  }
};

// One entry of the knowledge generation's `files.json`.
struct FileStamp {
  std::string path;
  std::string mtime;  // whole seconds since 1970 as decimal digits; empty before 1970
  std::uint64_t size = 0;

  // The list in the indented form, "[]" when empty, no line break at the end.
  static std::string serialize_list(const std::vector<FileStamp>& stamps);

  static constexpr auto json_record() {
    return json::record("FileStamp", json::field("path", &FileStamp::path),
                        json::field("mtime", &FileStamp::mtime),
                        json::field("size", &FileStamp::size));
  }
};

}  // namespace quenlow::records
