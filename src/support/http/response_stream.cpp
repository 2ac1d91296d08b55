/*
 * Forwards each call to the owned transfer, which does its network work inside the reading calls.
 * A moved-from stream holds no transfer, so it may only be destroyed or assigned to.
 */
#include "support/http/response_stream.h"

#include "support/http/transfer.h"

namespace quenlow::http {

ResponseStream::ResponseStream(std::unique_ptr<detail::Transfer> transfer)
    : transfer_(std::move(transfer)) {}

// Defaulted here because unique_ptr needs the complete Transfer type to delete it.
ResponseStream::ResponseStream(ResponseStream&&) noexcept = default;
ResponseStream& ResponseStream::operator=(ResponseStream&&) noexcept = default;
ResponseStream::~ResponseStream() = default;

const ResponseHead& ResponseStream::head() const {
  return transfer_->head();
}

std::optional<std::string> ResponseStream::read_chunk() {
  return transfer_->next_chunk();
}

std::string ResponseStream::read_body() {
  return transfer_->read_rest();
}

bool ResponseStream::body_cut() const {
  return transfer_->body_cut();
}

Response ResponseStream::into_response() && {
  Response response;
  // Fills just the head part of `response`. Chunks already taken by read_chunk are not in the body
  // that follows.
  static_cast<ResponseHead&>(response) = transfer_->head();
  response.body = transfer_->read_rest();
  return response;
}

}  // namespace quenlow::http
