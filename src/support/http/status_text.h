// Standard reason phrases of HTTP status codes, from our own table.
#pragma once

#include <string>
#include <string_view>

namespace quenlow::http {

// The reason phrase of `code` ("Not Found"), or "<unknown status code>" for codes without one.
std::string_view reason_phrase(int code);

// The code followed by its reason phrase: "404 Not Found", "599 <unknown status code>".
std::string status_text(int code);

}  // namespace quenlow::http
