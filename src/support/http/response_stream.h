// A response whose head has arrived and whose body is pulled piece by piece.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "support/http/response.h"

namespace quenlow::http {

namespace detail {
class Transfer;
}

// Move-only. Owned and read by one thread at a time; the request's cancellation token may fire
// from any thread. Destroying the stream aborts the transfer and closes its connection.
class ResponseStream {
 public:
  ResponseStream(ResponseStream&&) noexcept;
  ResponseStream& operator=(ResponseStream&&) noexcept;
  ~ResponseStream();

  const ResponseHead& head() const;
  int status() const { return head().status; }
  const Headers& headers() const { return head().headers; }
  std::optional<std::string_view> header(std::string_view name) const {
    return head().header(name);
  }

  // The next body bytes as they arrive (never empty); nullopt once the body has ended.
  // Blocks until bytes, the end, an error or cancellation; throws Error on the last two.
  std::optional<std::string> read_chunk();

  // Reads the rest of the body; throws Error like read_chunk.
  std::string read_body();

  // True once the body has reached the request's max_body_bytes and the transfer stopped there.
  bool body_cut() const;

  // Reads the rest of the body into a complete Response; the stream is spent afterwards.
  Response into_response() &&;

 private:
  friend class Client;
  explicit ResponseStream(std::unique_ptr<detail::Transfer> transfer);

  std::unique_ptr<detail::Transfer> transfer_;
};

}  // namespace quenlow::http
