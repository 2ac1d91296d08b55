#include "support/http/error.h"

namespace quenlow::http {

std::string_view to_string(ErrorKind kind) {
  switch (kind) {
    case ErrorKind::Cancelled:
      return "cancelled";
    case ErrorKind::Timeout:
      return "timeout";
    case ErrorKind::Connect:
      return "connect";
    case ErrorKind::Transport:
      return "transport";
    case ErrorKind::InvalidUrl:
      return "invalid url";
    case ErrorKind::UnsupportedScheme:
      return "unsupported scheme";
    case ErrorKind::InvalidRequest:
      return "invalid request";
    case ErrorKind::Refused:
      return "refused";
  }
  return "unknown";
}

}  // namespace quenlow::http
