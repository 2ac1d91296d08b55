// A scripted HTTP server on 127.0.0.1 for tests of outside traffic.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fakes/recorded_request.h"
#include "fakes/script.h"
#include "support/wait_limit.h"

namespace quenlow::fakes {

struct FakeServerOptions {
  int port = 0;                 // 0: a free port chosen by the system
  bool control_routes = false;  // serve GET /__fake/requests and POST /__fake/release?gate=NAME
};

// Listens from construction to destruction; every method may be called from any thread.
// A request with no scripted response gets 404 "no scripted response for METHOD PATH".
// The destructor opens every gate, ends held and delayed responses and stops the server.
class FakeServer {
 public:
  explicit FakeServer(Script script = {}, FakeServerOptions options = {});
  ~FakeServer();
  FakeServer(const FakeServer&) = delete;
  FakeServer& operator=(const FakeServer&) = delete;

  int port() const;
  std::string base_url() const;  // "http://127.0.0.1:PORT"
  std::string url(std::string_view path) const;

  // Appends `response` to the queue of method + path.
  void add(const std::string& method, const std::string& path, ScriptedResponse response);
  // Adds `route` ahead of every route already there, so a route with `body_contains` answers
  // its requests before a general route of the same method and path.
  void add_route(Route route);
  // Opens `gate` for good: every response or write held on it goes on.
  void release(const std::string& gate);

  // Every request received so far, in arrival order.
  std::vector<RecordedRequest> requests() const;
  // Waits until at least `count` requests have arrived; false on time-out.
  bool wait_for_requests(size_t count, std::chrono::milliseconds timeout = kWaitLimit) const;
  // Waits until the chunked answer to request `index` (arrival order, from 0) has ended; none
  // on time-out.
  std::optional<StreamEnd> wait_for_stream_end(
      size_t index, std::chrono::milliseconds timeout = kWaitLimit) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace quenlow::fakes
