// The pieces every outside page request shares: the desktop browser's User-Agent, reading a
// body under a size cap, and decoding it to UTF-8 by the charset the response or the page
// declares.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "support/http/response.h"
#include "support/http/response_stream.h"

namespace quenlow::services::search {

// Sent with every search and page request that sets no User-Agent of its own.
inline constexpr std::string_view kDesktopUserAgent =
    "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
    "Chrome/120.0.0.0 Safari/537.36";

// The most body bytes read from one response; a longer (or endless) body is cut there.
inline constexpr std::size_t kMaxBodyBytes = std::size_t{8} << 20;

struct Body {
  std::string bytes;
  bool truncated = false;  // the cap was reached and the rest left unread
};

// Reads the rest of the body, at most `cap` bytes; at the cap the transfer is left (the stream's
// destructor closes it). Throws http::Error as ResponseStream::read_chunk does.
Body read_body(http::ResponseStream& stream, std::size_t cap = kMaxBodyBytes);

// An HTML body as UTF-8: a byte-order mark decides first, then a known charset of the
// Content-Type header, then the page's own <meta> declaration, else UTF-8. Malformed bytes
// become U+FFFD.
std::string decode_page(const http::ResponseHead& head, std::string_view bytes);

// Any other text body as UTF-8: byte-order mark, then the Content-Type charset, else UTF-8.
std::string decode_body(const http::ResponseHead& head, std::string_view bytes);

}  // namespace quenlow::services::search
