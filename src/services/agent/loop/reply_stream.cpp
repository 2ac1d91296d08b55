/*
 * Pulls chunks from a source, cuts them into lines and applies each "data: " payload to one reply
 * until the body ends or something stops it. The read loop empties the line buffer after each
 * chunk and once more after the last, and stops early when a line or an event gives an end.
 * Buffered bytes and tool-call fragments carry over from chunk to chunk and are not reset, so a
 * reader serves one stream.
 */
#include "services/agent/loop/reply_stream.h"

#include <exception>

#include "records/chat_completion_reply.h"
#include "services/agent/loop/http_failure.h"
#include "support/http/response_stream.h"
#include "support/json/io.h"
#include "support/runtime/output_batch.h"

namespace quenlow::services::agent {
namespace {

constexpr std::string_view kReadErrorPrefix = "Stream read error: ";

}  // namespace

std::optional<std::string> ResponseChunks::next_chunk() {
  return response_.read_chunk();
}

ReplyStreamReader::ReplyStreamReader(ChunkSource& source, const runtime::CancellationToken& token,
                                     std::size_t line_cap)
    : source_(source), token_(token), line_cap_(line_cap) {}

StreamEnd ReplyStreamReader::read(ModelReply& reply, const DeltaSink& sink,
                                  const ChunkObserver& on_chunk) {
  std::uint32_t chunks = 0;
  for (;;) {
    std::optional<std::string> chunk;
    try {
      chunk = source_.next_chunk();
    } catch (const std::exception& error) {
      // No text marks the exception as a cancellation; any text ends the stream as broken.
      std::optional<std::string> text = failure_text(error, token_, kReadErrorPrefix);
      if (!text) return StreamCancelled{};
      return StreamBroken{std::move(*text)};
    }
    if (!chunk) break;
    ++chunks;
    if (on_chunk) on_chunk(chunks);
    if (token_.is_cancelled()) return StreamCancelled{};
    lines_.append(*chunk);
    // The line buffer has its own copy by now, so a large chunk is not held twice while its lines
    // are applied.
    chunk.reset();
    // The events of one read leave together.
    runtime::OutputBatch batch;
    if (auto end = take_lines(reply, sink, false)) return *end;
    // What remains is normally one unfinished line. After "[DONE]" it may be several waiting
    // lines, whose sum says nothing about the length of one.
    if (!held_at_done_ && lines_.buffered() > line_cap_) return line_too_long();
  }
  if (auto end = take_lines(reply, sink, true)) return *end;
  return StreamEnded{};
}

std::optional<StreamEnd> ReplyStreamReader::take_lines(ModelReply& reply, const DeltaSink& sink,
                                                       bool at_end) {
  held_at_done_ = false;
  for (;;) {
    std::optional<std::string_view> line = lines_.next_line();
    if (!line && at_end) line = lines_.take_rest();
    if (!line) return std::nullopt;
    // Also needed beside the check in read: a long line whose newline has already arrived is taken
    // here before that check sees it.
    if (line->size() > line_cap_) return line_too_long();
    const std::optional<std::string_view> payload = sse_data_payload(*line);
    if (!payload) continue;
    if (*payload == "[DONE]") {
      // No further chunk will come, so the lines behind "[DONE]" are taken now.
      if (at_end) continue;
      held_at_done_ = true;  // the lines after it wait for the next chunk
      return std::nullopt;
    }
    records::ChatCompletionReply event;
    try {
      event = json::read_lenient<records::ChatCompletionReply>(*payload);
    } catch (const std::exception&) {
      continue;  // a payload that is no JSON is ignored
    }
    // The line's bytes are read; a long one gives its memory back before its text goes on.
    if (line->size() > (std::size_t{1} << 20)) lines_.release_taken();
    if (auto message = apply_stream_event(event, reply, fragments_, sink)) {
      return StreamReportedError{std::move(*message)};
    }
  }
}

StreamBroken ReplyStreamReader::line_too_long() const {
  return {std::string(kReadErrorPrefix) + "stream line longer than " + std::to_string(line_cap_) +
          " bytes"};
}

}  // namespace quenlow::services::agent
