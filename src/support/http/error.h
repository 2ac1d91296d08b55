// The one error type of the HTTP client.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace quenlow::http {

enum class ErrorKind {
  kCancelled,          // the caller's cancellation token fired
  kTimeout,            // the connect or total time-out expired
  kConnect,            // no connection: name resolution, refused, TLS handshake
  kTransport,          // the exchange broke after it started (reset, bad framing, redirect loop)
  kInvalidUrl,         // the address does not parse
  kUnsupportedScheme,  // a scheme other than http or https, up front or on a redirect
  kInvalidRequest,     // a method or header the client refuses to send
  kRefused,            // the request's address policy refused every address of the host
};

// The kind's name, for logs and tests ("timeout", "connect", ...).
std::string_view to_string(ErrorKind kind);

// Thrown by every failing client call; what() is the text for the callers' "{}" placeholders
// (libcurl's own message where it has one). Never holds header values.
class Error : public std::runtime_error {
 public:
  Error(ErrorKind kind, const std::string& message) : std::runtime_error(message), kind_(kind) {}

  ErrorKind kind() const noexcept { return kind_; }
  bool is_cancelled() const noexcept { return kind_ == ErrorKind::kCancelled; }
  bool is_timeout() const noexcept { return kind_ == ErrorKind::kTimeout; }

 private:
  ErrorKind kind_;
};

}  // namespace quenlow::http
