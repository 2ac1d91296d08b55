/*
 * Turns an HTTP response into UTF-8 text: read_body collects the bytes of a stream under a cap,
 * and decode_page or decode_body then picks a decoding from those bytes and the response head. The
 * two steps share no state, so the bytes may also come from elsewhere. fetch_address_policy stands
 * apart and reads the environment anew on each call.
 */
#include "services/search/web_request.h"

#include <cstdlib>
#include <optional>
#include <string_view>

#include "support/html/meta_charset.h"
#include "support/http/charset.h"
#include "support/text/charset.h"

namespace quenlow::services::search {

std::optional<http::AddressPolicy> fetch_address_policy() {
  const char* allowance = std::getenv(kFetchAllowPrivateVariable);
  if (allowance == nullptr || *allowance == '\0') return http::AddressPolicy::public_only();
  if (std::string_view(allowance) == "1") return std::nullopt;
  return http::AddressPolicy::public_and(allowance);
}

Body read_body(http::ResponseStream& stream, std::size_t cap) {
  Body body;
  while (auto chunk = stream.read_chunk()) {
    // Cannot wrap below zero, because a chunk larger than the room left is cut and ends the loop.
    // With a cap of 10 and chunks of 6 and 4, both fit whole; only a further non-empty chunk would
    // set truncated here.
    const std::size_t room = cap - body.bytes.size();
    if (chunk->size() > room) {
      body.bytes.append(*chunk, 0, room);
      body.truncated = true;
      return body;
    }
    body.bytes += *chunk;
  }
  body.truncated = stream.body_cut();
  return body;
}

std::string decode_page(const http::ResponseHead& head, std::string_view bytes) {
  std::string label;
  if (auto type = head.header("Content-Type")) {
    if (auto declared = http::charset_of(*type);
        declared && text::encoding_name_for_label(*declared)) {
      label = *declared;
    }
  }
  // Still empty when the header names no charset or one the text library does not know, so a bad
  // header cannot hide the page's own declaration.
  if (label.empty()) {
    if (auto declared = html::meta_charset(bytes)) label = *declared;
  }
  return text::decode_by_charset_or_utf8(bytes, label);
}

std::string decode_body(const http::ResponseHead& head, std::string_view bytes) {
  return http::decode_text(bytes, head.header("Content-Type").value_or(""));
}

}  // namespace quenlow::services::search
