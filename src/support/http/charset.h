// Decoding response bodies to UTF-8 by the charset their Content-Type declares.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quenlow::http {

// The charset parameter of a Content-Type value, unquoted and lower-cased; nullopt when absent.
std::optional<std::string> charset_of(std::string_view content_type);

// `bytes` as UTF-8 text. A byte-order mark decides first, then the charset of `content_type`,
// else UTF-8 (support/text decoders). Invalid bytes become U+FFFD; an unknown charset reads as
// UTF-8.
std::string decode_text(std::string_view bytes, std::string_view content_type);

}  // namespace quenlow::http
