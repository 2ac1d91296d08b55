#include "host/headless/web_bridge_guard.h"

#include <algorithm>

#include "host/headless/web_bridge_token.h"

namespace quenlow::host::headless {

namespace {

bool iequals(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           auto lower = [](char c) {
             return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
           };
           return lower(x) == lower(y);
         });
}

bool contains(const std::vector<std::string>& values, std::string_view value) {
  return std::find(values.begin(), values.end(), value) != values.end();
}

}  // namespace

RequestGuard::RequestGuard(const ListenAddress& bound, std::string token)
    : token_(std::move(token)) {
  std::string named = authority(bound);
  hosts_.push_back(named);
  origins_.push_back("http://" + named);
  // Browsers leave the default port out of Host and Origin.
  if (bound.port == 80) {
    hosts_.push_back(bound.host);
    origins_.push_back("http://" + bound.host);
  }
}

std::optional<Refusal> RequestGuard::check(const RequestFacts& request, Access access) const {
  if (!is_loopback_peer(request.peer)) return Refusal{403, std::string(kForeignPeerText)};
  if (!host_ok(request.host)) return Refusal{403, std::string(kBadHostText)};
  if (!origin_ok(request.origin)) return Refusal{403, std::string(kForeignOriginText)};
  if (access == Access::kBridge && !token_ok(request.authorization)) {
    return Refusal{401, std::string(kBadTokenText)};
  }
  return std::nullopt;
}

bool RequestGuard::host_ok(std::optional<std::string_view> host) const {
  // A name other than the bound address is how a rebound DNS name would reach us.
  return host && contains(hosts_, *host);
}

bool RequestGuard::origin_ok(std::optional<std::string_view> origin) const {
  // No Origin: a tool such as curl, or a same-origin GET. "null" (sandboxed frames, opaque
  // origins) is as foreign as any other origin.
  return !origin || contains(origins_, *origin);
}

bool RequestGuard::token_ok(std::optional<std::string_view> authorization) const {
  if (!authorization) return false;
  std::string_view value = *authorization;
  std::size_t space = value.find(' ');
  if (space == std::string_view::npos || !iequals(value.substr(0, space), "Bearer")) return false;
  value.remove_prefix(space);
  while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
  return same_token(value, token_);
}

bool is_loopback_peer(std::string_view address) {
  constexpr std::string_view kMapped = "::ffff:";
  if (address.substr(0, kMapped.size()) == kMapped) address.remove_prefix(kMapped.size());
  return is_loopback_ipv4(address);
}

}  // namespace quenlow::host::headless
