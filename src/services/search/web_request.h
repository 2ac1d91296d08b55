// The pieces every outside page request shares: the desktop browser's User-Agent, reading a
// body under a size cap, and decoding it to UTF-8 by the charset the response or the page
// declares.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "support/http/address_policy.h"
#include "support/http/response.h"
#include "support/http/response_stream.h"

namespace quenlow::services::search {

// Sent with every search and page request that sets no User-Agent of its own.
inline constexpr std::string_view kDesktopUserAgent =
    "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
    "Chrome/120.0.0.0 Safari/537.36";

// The most body bytes read from one response; a longer (or endless) body is cut there.
inline constexpr std::size_t kMaxBodyBytes = std::size_t{8} << 20;

// The environment variable that lets WebFetch reach addresses that are not public (loopback,
// private networks, link-local, …): "1" allows every one, else a comma-separated list of
// addresses and CIDR blocks ("127.0.0.1,10.0.0.0/8"). Unset or empty: public addresses only.
inline constexpr const char* kFetchAllowPrivateVariable = "QUENLOW_WEBFETCH_ALLOW_PRIVATE";

// The address policy of a page fetch under kFetchAllowPrivateVariable; none when it allows
// every address.
std::optional<http::AddressPolicy> fetch_address_policy();

struct Body {
  std::string bytes;
  bool truncated = false;  // the cap was reached and the rest left unread
};

// Reads the rest of the body, at most `cap` bytes; at the cap the transfer is left (the stream's
// destructor closes it). A request made with max_body_bytes stops at its own cap as the decoded
// bytes arrive, so a compressed body never grows past it; the body then counts as truncated.
// Throws http::Error as ResponseStream::read_chunk does.
Body read_body(http::ResponseStream& stream, std::size_t cap = kMaxBodyBytes);

// An HTML body as UTF-8: a byte-order mark decides first, then a known charset of the
// Content-Type header, then the page's own <meta> declaration, else UTF-8. Malformed bytes
// become U+FFFD.
std::string decode_page(const http::ResponseHead& head, std::string_view bytes);

// Any other text body as UTF-8: byte-order mark, then the Content-Type charset, else UTF-8.
std::string decode_body(const http::ResponseHead& head, std::string_view bytes);

}  // namespace quenlow::services::search
