// A complete HTTP response: status, headers and the whole body.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "support/http/headers.h"

namespace quenlow::http {

// What arrives before the body: the final status and headers after any redirects.
struct ResponseHead {
  int status = 0;
  Headers headers;  // in arrival order
  std::string url;  // the address that answered (after redirects)

  // The first header named `name`, ignoring case.
  std::optional<std::string_view> header(std::string_view name) const {
    return find_header(headers, name);
  }
  bool is_success() const { return status >= 200 && status <= 299; }
};

struct Response : ResponseHead {
  std::string body;  // the bytes as received (transfer and content encodings removed)

  // The body as UTF-8, decoded by the Content-Type charset (UTF-8 when none is declared).
  std::string text() const;
};

}  // namespace quenlow::http
