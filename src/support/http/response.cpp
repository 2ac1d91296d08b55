/*
 * Decodes the stored body anew on each call and leaves it unchanged.
 */
#include "support/http/response.h"

#include "support/http/charset.h"

namespace quenlow::http {

std::string Response::text() const {
  return decode_text(body, header("Content-Type").value_or(""));
}

}  // namespace quenlow::http
