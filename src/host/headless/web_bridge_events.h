// The browser bridge's event fan-out: every open GET /events stream has its own queue of
// server-sent-event frames, filled by emitters on any thread and drained by the stream's
// connection thread. Emitters never wait for a reader.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "support/runtime/output_batch.h"

namespace quenlow::host::headless {

// One server-sent event whose data is `data`: a "data:" line per line of it, then a blank line.
std::string sse_frame(std::string_view data);

class EventStream;

// Frames published inside a runtime::OutputBatch wait in their queues unannounced; the readers
// are woken once when the batch closes, so the frames of one read leave together.
class EventHub final : private runtime::OutputBatch::Writer {
 public:
  // A stream's backlog past this many bytes means its reader has stopped reading: the stream
  // is closed, so the reader sees its end instead of the process holding events for it.
  static constexpr std::size_t kMaxBacklog = 16 * 1024 * 1024;

  // Opens a stream for the page of window `window`. Any thread.
  std::shared_ptr<EventStream> open(std::string window);
  // Forgets a stream whose connection has ended. Any thread.
  void remove(const std::shared_ptr<EventStream>& stream);
  // Queues `frame` on every open stream, or only on those of `window` when one is named.
  // Any thread.
  void publish(const std::string& frame, std::optional<std::string_view> window = std::nullopt);
  // Queues the frames, in order, on every open stream, taking each stream's lock once.
  void publish_each(std::span<const std::string> frames);
  // The most frames one open stream holds that its reader has not taken yet. Any thread.
  std::size_t undelivered() const;
  // Closes every stream and refuses new ones (they open closed). Any thread.
  void close_all();

 private:
  void write_held() override;

  mutable std::mutex mutex_;  // guards streams_ and closed_
  std::vector<std::shared_ptr<EventStream>> streams_;
  bool closed_ = false;
};

class EventStream {
 public:
  enum class Next { kFrames, kIdle, kClosed };

  explicit EventStream(std::string window) : window_(std::move(window)) {}

  // Waits up to `idle` for frames and moves them all into `out`; kIdle when none came,
  // kClosed once the stream is closed and drained. The stream's connection thread.
  Next next(std::chrono::milliseconds idle, std::string& out);

  const std::string& window() const { return window_; }
  // How many frames wait for next(). Any thread.
  std::size_t waiting() const;

 private:
  friend class EventHub;
  // Queues `frame`; the reader is woken when `wake`.
  void push(const std::string& frame, bool wake);
  // As push, for several frames in order, under one lock.
  void push_each(std::span<const std::string> frames, bool wake);
  void wake();
  void close();

  const std::string window_;
  mutable std::mutex mutex_;  // guards frames_, backlog_ and closed_
  std::condition_variable changed_;
  std::deque<std::string> frames_;
  std::size_t backlog_ = 0;
  bool closed_ = false;
};

}  // namespace quenlow::host::headless
