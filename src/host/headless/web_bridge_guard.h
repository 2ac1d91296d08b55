// Who may use the browser bridge: loopback peers naming the bridge's own address in Host, from
// no origin (curl) or the bridge's own origin, and for the invoke and event routes the token.
// Pure; any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/headless/web_bridge_address.h"

namespace quenlow::host::headless {

// What the guard reads of a request. A header given twice is passed joined by ", ", as HTTP
// combines repeated fields, so it never matches a single expected value.
struct RequestFacts {
  std::string_view peer;  // the peer's IP address
  std::optional<std::string_view> host;
  std::optional<std::string_view> origin;
  std::optional<std::string_view> authorization;
};

enum class Access {
  kPage,    // the page's files and the shim: no token (the page cannot send one yet)
  kBridge,  // POST /invoke and GET /events: `Authorization: Bearer TOKEN`
};

struct Refusal {
  int status;
  std::string message;
};

inline constexpr std::string_view kForeignPeerText = "only loopback peers may use the web bridge";
inline constexpr std::string_view kBadHostText = "unexpected Host header";
inline constexpr std::string_view kForeignOriginText = "requests from other origins are refused";
inline constexpr std::string_view kBadTokenText = "missing or wrong web bridge token";

class RequestGuard {
 public:
  // `bound` is the address actually listened on (its real port).
  RequestGuard(const ListenAddress& bound, std::string token);

  // None when the request may go on, else the status and text to refuse it with.
  std::optional<Refusal> check(const RequestFacts& request, Access access) const;

  // "http://127.0.0.1:PORT": the page's origin.
  const std::string& origin() const { return origins_.front(); }

 private:
  bool host_ok(std::optional<std::string_view> host) const;
  bool origin_ok(std::optional<std::string_view> origin) const;
  bool token_ok(std::optional<std::string_view> authorization) const;

  std::vector<std::string> hosts_;    // accepted Host values
  std::vector<std::string> origins_;  // accepted Origin values, the canonical one first
  std::string token_;
};

// True for an IPv4 loopback address (127.0.0.0/8), also in its IPv6-mapped form.
bool is_loopback_peer(std::string_view address);

}  // namespace quenlow::host::headless
