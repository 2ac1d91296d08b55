#include "host/assets/asset.h"

namespace quenlow::host::assets {

namespace {

// Loopback as a policy can name it: a source's host is a name or an IPv4 address ("[::1]" is no
// valid source, and browsers report it on every load).
constexpr std::string_view kLoopback =
    "http://127.0.0.1:* http://localhost:* ws://127.0.0.1:* ws://localhost:*";

}  // namespace

std::string content_security_policy(std::string_view account_origin,
                                    std::string_view deliverable_frame) {
  std::string connect = "'self' ";
  if (!account_origin.empty()) {
    connect += account_origin;
    connect += ' ';
  }
  connect += kLoopback;
  const std::string frames(deliverable_frame);
  return "script-src 'self'; object-src 'none'; base-uri 'none'; "
         "img-src 'self' * data: blob:; media-src 'self' * data: blob:; connect-src " +
         connect + "; frame-src " + frames + "; child-src " + frames;
}

std::string_view account_server_origin() {
  return QUENLOW_ACCOUNT_SERVER_ORIGIN;
}

std::vector<std::pair<std::string, std::string>> page_headers(const Asset& asset,
                                                              std::string_view page_origin,
                                                              std::string_view deliverable_frame) {
  return {
      {"Content-Type", std::string(asset.mime)},
      {"Access-Control-Allow-Origin", std::string(page_origin)},
      {"Content-Security-Policy",
       content_security_policy(account_server_origin(), deliverable_frame)},
  };
}

}  // namespace quenlow::host::assets
