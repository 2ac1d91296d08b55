/*
 * Turns events into server-sent-event frames and hands them from publishing threads to one queue
 * per stream. A publish locks the hub, then each matching stream in turn; a reader in next() takes
 * its stream's lock alone, so it never holds up the hub while it sleeps. Inside an open output
 * batch frames are queued without a notification, and write_held() sends the wake-ups later.
 */
#include "host/headless/web_bridge_events.h"

#include <algorithm>

namespace quenlow::host::headless {

std::string sse_frame(std::string_view data) {
  std::string frame;
  // The 8 extra bytes are "data: " and two newlines, exact for one-line data; more lines make the
  // string grow.
  frame.reserve(data.size() + 8);
  while (true) {
    std::size_t end = data.find('\n');
    std::string_view line = data.substr(0, end);
    // "a\r\nb" becomes "data: a\ndata: b\n\n", and empty data still gives one empty data line.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    frame += "data: ";
    frame += line;
    frame += '\n';
    if (end == std::string_view::npos) break;
    data.remove_prefix(end + 1);
  }
  frame += '\n';
  return frame;
}

std::shared_ptr<EventStream> EventHub::open(std::string window) {
  auto stream = std::make_shared<EventStream>(std::move(window));
  std::lock_guard lock(mutex_);
  // Tested under the lock close_all() holds, so no stream can join the list after it was cleared
  // and miss its close.
  if (closed_) {
    stream->close();
  } else {
    streams_.push_back(stream);
  }
  return stream;
}

void EventHub::remove(const std::shared_ptr<EventStream>& stream) {
  std::lock_guard lock(mutex_);
  streams_.erase(std::remove(streams_.begin(), streams_.end(), stream), streams_.end());
}

void EventHub::publish(const std::string& frame, std::optional<std::string_view> window) {
  const bool held = runtime::OutputBatch::is_open();
  if (held) runtime::OutputBatch::hold_until_close(*this);
  std::lock_guard lock(mutex_);
  for (const auto& stream : streams_) {
    if (!window || stream->window() == *window) stream->push(frame, !held);
  }
}

void EventHub::publish_each(std::span<const std::string> frames) {
  const bool held = runtime::OutputBatch::is_open();
  if (held) runtime::OutputBatch::hold_until_close(*this);
  std::lock_guard lock(mutex_);
  for (const auto& stream : streams_) stream->push_each(frames, !held);
}

void EventHub::write_held() {
  std::lock_guard lock(mutex_);
  for (const auto& stream : streams_) stream->wake();
}

std::size_t EventHub::undelivered() const {
  std::lock_guard lock(mutex_);
  std::size_t most = 0;
  for (const auto& stream : streams_) most = std::max(most, stream->waiting());
  return most;
}

void EventHub::close_all() {
  std::lock_guard lock(mutex_);
  closed_ = true;
  for (const auto& stream : streams_) stream->close();
  streams_.clear();
}

EventStream::Next EventStream::next(std::chrono::milliseconds idle, std::string& out) {
  std::unique_lock lock(mutex_);
  changed_.wait_for(lock, idle, [this] { return closed_ || !frames_.empty(); });
  // Frames queued before close() are still handed out; kClosed comes on the following call.
  if (frames_.empty()) return closed_ ? Next::kClosed : Next::kIdle;
  for (auto& frame : frames_) out += frame;
  frames_.clear();
  backlog_ = 0;
  return Next::kFrames;
}

std::size_t EventStream::waiting() const {
  std::lock_guard lock(mutex_);
  return frames_.size();
}

void EventStream::push(const std::string& frame, bool wake) {
  push_each(std::span<const std::string>(&frame, 1), wake);
}

void EventStream::push_each(std::span<const std::string> frames, bool wake) {
  {
    std::lock_guard lock(mutex_);
    for (const std::string& frame : frames) {
      if (closed_) return;
      backlog_ += frame.size();
      // The count covers bytes since the last drain. Exactly 16 MiB is kept; one byte more drops
      // the whole queue and ends the stream.
      if (backlog_ > EventHub::kMaxBacklog) {
        frames_.clear();
        closed_ = true;
        break;
      }
      frames_.push_back(frame);
    }
    // A stream that has just overflowed is announced even inside a batch, so its reader learns of
    // the end at once.
    if (!closed_ && !wake) return;
  }
  changed_.notify_one();
}

void EventStream::wake() {
  // Waking a reader whose queue is empty is harmless, since the wait tests its condition again.
  changed_.notify_one();
}

void EventStream::close() {
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
  }
  changed_.notify_one();
}

}  // namespace quenlow::host::headless
