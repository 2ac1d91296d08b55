/*
 * Gives each error kind a fixed lower-case name.
 */
#include "support/http/error.h"

namespace quenlow::http {

std::string_view to_string(ErrorKind kind) {
  // With no default label, a compiler can warn about a kind that has no case; the return after the
  // switch serves values outside the enumerators.
  switch (kind) {
    case ErrorKind::kCancelled:
      return "cancelled";
    case ErrorKind::kTimeout:
      return "timeout";
    case ErrorKind::kConnect:
      return "connect";
    case ErrorKind::kTransport:
      return "transport";
    case ErrorKind::kInvalidUrl:
      return "invalid url";
    case ErrorKind::kUnsupportedScheme:
      return "unsupported scheme";
    case ErrorKind::kInvalidRequest:
      return "invalid request";
    case ErrorKind::kRefused:
      return "refused";
  }
  return "unknown";
}

}  // namespace quenlow::http
