// Test helpers: HTTP requests to a browser bridge on loopback, and a reader of its event stream.
#pragma once

#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "support/wait_limit.h"

namespace quenlow::host::headless {

// Status and body of one answered request; status 0 when there was no answer.
struct Answer {
  int status = 0;
  std::string body;
  std::string content_type;
};

inline Answer answer_of(const httplib::Result& result) {
  if (!result) return {};
  return {result->status, result->body, result->get_header_value("Content-Type")};
}

inline httplib::Client client_for(int port) {
  httplib::Client client("127.0.0.1", port);
  client.set_read_timeout(kWaitLimit);
  return client;
}

inline httplib::Headers bearer(const std::string& token) {
  return {{"Authorization", "Bearer " + token}};
}

// Reads GET /events on a thread of its own and keeps everything it received.
class EventReader {
 public:
  EventReader(int port, httplib::Headers headers, std::string path = "/events")
      : client_(client_for(port)) {
    thread_ = std::thread([this, headers = std::move(headers), path = std::move(path)] {
      auto result = client_.Get(path, headers, [this](const char* data, std::size_t size) {
        std::lock_guard lock(mutex_);
        text_.append(data, size);
        changed_.notify_all();
        return true;
      });
      std::lock_guard lock(mutex_);
      status_ = result ? result->status : 0;
      if (result && result->status != 200) text_ += result->body;
      ended_ = true;
      changed_.notify_all();
    });
  }
  EventReader(const EventReader&) = delete;
  EventReader& operator=(const EventReader&) = delete;
  ~EventReader() {
    client_.stop();
    thread_.join();
  }

  // True once `needle` has arrived within `timeout`.
  bool wait_for(const std::string& needle, std::chrono::milliseconds timeout = kWaitLimit) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout,
                             [&] { return text_.find(needle) != std::string::npos; });
  }
  // True once the stream has ended within `timeout`.
  bool wait_for_end(std::chrono::milliseconds timeout = kWaitLimit) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return ended_; });
  }
  std::string text() {
    std::lock_guard lock(mutex_);
    return text_;
  }
  int status() {
    std::lock_guard lock(mutex_);
    return status_;
  }

 private:
  httplib::Client client_;
  std::mutex mutex_;  // guards text_, status_ and ended_
  std::condition_variable changed_;
  std::string text_;
  int status_ = 0;
  bool ended_ = false;
  std::thread thread_;
};

}  // namespace quenlow::host::headless
