#include "host/headless/web_bridge_address.h"

#include <algorithm>
#include <charconv>

namespace quenlow::host::headless {

namespace {

// A decimal number without sign or leading zeros, at most `max`.
std::optional<int> parse_decimal(std::string_view text, int max) {
  bool digits = std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
  if (!digits || text.empty() || text.size() > 5 || (text.size() > 1 && text.front() == '0')) {
    return std::nullopt;
  }
  int value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || value > max) return std::nullopt;
  return value;
}

}  // namespace

bool is_loopback_ipv4(std::string_view host) {
  int octets = 0;
  while (true) {
    std::size_t dot = host.find('.');
    auto octet = parse_decimal(host.substr(0, dot), 255);
    if (!octet || (octets == 0 && *octet != 127)) return false;
    ++octets;
    if (dot == std::string_view::npos) break;
    host.remove_prefix(dot + 1);
  }
  return octets == 4;
}

std::optional<ListenAddress> try_parse_listen_address(std::string_view text) {
  std::size_t colon = text.rfind(':');
  if (colon == std::string_view::npos) return std::nullopt;
  std::string_view host = text.substr(0, colon);
  if (!is_loopback_ipv4(host)) return std::nullopt;
  auto port = parse_decimal(text.substr(colon + 1), 65535);
  if (!port) return std::nullopt;
  return ListenAddress{std::string(host), *port};
}

std::string authority(const ListenAddress& address) {
  return address.host + ":" + std::to_string(address.port);
}

}  // namespace quenlow::host::headless
