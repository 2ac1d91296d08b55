// Reading a streamed reply: a pull loop over the response's chunks that owns the line buffer,
// takes the "data: " events, applies each to the reply (sending its deltas on at once) and
// answers how the stream ended. It knows nothing of the run beyond its cancellation token, so
// it is tested with canned chunks. One thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <variant>

#include "services/agent/loop/sse_lines.h"
#include "services/agent/loop/stream_event.h"
#include "services/agent/run/model_reply.h"
#include "support/runtime/cancellation.h"

namespace quenlow::http {
class ResponseStream;
}

namespace quenlow::services::agent {

// The longest line a stream may send: room for the largest image the app accepts (20 MiB,
// about 27 MiB as a data URL) inside one event.
inline constexpr std::size_t kStreamLineCap = std::size_t{32} << 20;

// Where the bytes of a stream come from.
class ChunkSource {
 public:
  virtual ~ChunkSource() = default;
  // The next bytes (never empty), none once the body has ended. Throws on a transport error or
  // a cancellation (http::Error).
  virtual std::optional<std::string> next_chunk() = 0;
};

// The body of an HTTP response as a chunk source; the response must outlive it.
class ResponseChunks final : public ChunkSource {
 public:
  explicit ResponseChunks(http::ResponseStream& response) : response_(response) {}
  std::optional<std::string> next_chunk() override;

 private:
  http::ResponseStream& response_;
};

// How a stream ended.
struct StreamEnded {};      // the body ended; the reply is complete
struct StreamCancelled {};  // the run's token fired; the reply holds what arrived before
struct StreamReportedError {
  std::string message;  // an event's "error": its "message" text, else "上游返回错误"
};
struct StreamBroken {
  std::string text;  // "Stream read error: {}": a transport error or a line over the cap
};
using StreamEnd = std::variant<StreamEnded, StreamCancelled, StreamReportedError, StreamBroken>;

class ReplyStreamReader {
 public:
  // Called for every chunk, with the number of chunks so far (the first is 1).
  using ChunkObserver = std::function<void(std::uint32_t count)>;

  ReplyStreamReader(ChunkSource& source, const runtime::CancellationToken& token,
                    std::size_t line_cap = kStreamLineCap);

  // Reads the stream to its end or to the first event that ends it, filling `reply` and
  // sending each text and reasoning delta to `sink` as it arrives. The token is looked at when
  // a chunk arrives (the chunk is then dropped) and ends a wait for one at once. A last line
  // without "\n" is still taken when the body ends.
  StreamEnd read(ModelReply& reply, const DeltaSink& sink, const ChunkObserver& on_chunk = {});

 private:
  // Takes the complete lines (at the end, the rest too); an end when an event ends the stream.
  std::optional<StreamEnd> take_lines(ModelReply& reply, const DeltaSink& sink, bool at_end);
  StreamBroken line_too_long() const;

  ChunkSource& source_;
  runtime::CancellationToken token_;
  std::size_t line_cap_;
  SseLineBuffer lines_;
  FragmentState fragments_;
  bool held_at_done_ = false;  // "[DONE]" stopped the taking of lines until the next chunk
};

}  // namespace quenlow::services::agent
