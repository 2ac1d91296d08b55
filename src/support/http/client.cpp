/*
 * Funnels every call into the open that takes a token: it builds the transfer, blocks until the
 * head is in and hands the transfer to a stream, which send then drains into a whole response.
 */
#include "support/http/client.h"

#include "support/http/transfer.h"

namespace quenlow::http {

ResponseStream Client::open(const Request& request, const runtime::CancellationToken& token) const {
  auto transfer = std::make_unique<detail::Transfer>(request, options_, token);
  transfer->wait_for_head();
  return ResponseStream(std::move(transfer));
}

ResponseStream Client::open(const Request& request) const {
  return open(request, runtime::CancellationToken());
}

Response Client::send(const Request& request, const runtime::CancellationToken& token) const {
  return open(request, token).into_response();
}

Response Client::send(const Request& request) const {
  return send(request, runtime::CancellationToken());
}

}  // namespace quenlow::http
