// The HTTP client every outside request goes through (libcurl underneath).
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "support/http/error.h"
#include "support/http/request.h"
#include "support/http/response.h"
#include "support/http/response_stream.h"
#include "support/runtime/cancellation.h"

namespace quenlow::http {

// Defaults for requests that leave a setting unset.
struct ClientOptions {
  std::chrono::milliseconds connect_timeout{10'000};
  std::optional<std::chrono::milliseconds> total_timeout;  // none: no limit
  std::optional<std::string> user_agent;                   // none: no User-Agent header
};

// Immutable after construction, so one client may be shared and used from any thread at once;
// every request gets its own connection and runs on the calling thread.
class Client {
 public:
  Client() = default;
  explicit Client(ClientOptions options) : options_(std::move(options)) {}

  // Sends `request` and waits for the head (status and headers, after redirects); the body is
  // then read from the stream. Throws Error when no head arrives (bad address, refused scheme,
  // connect failure, time-out, cancellation). Any status is a success here.
  ResponseStream open(const Request& request, const runtime::CancellationToken& token) const;
  ResponseStream open(const Request& request) const;

  // Sends `request` and reads the whole body. Throws Error as open and read_chunk do.
  Response send(const Request& request, const runtime::CancellationToken& token) const;
  Response send(const Request& request) const;

  const ClientOptions& options() const { return options_; }

 private:
  ClientOptions options_;
};

}  // namespace quenlow::http
