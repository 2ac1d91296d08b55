// The address the browser bridge listens on: a loopback IPv4 address and a port.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quenlow::host::headless {

struct ListenAddress {
  std::string host;  // dotted IPv4 in 127.0.0.0/8
  int port = 0;      // 0: a free port chosen by the system
};

// Reads "127.0.0.1:PORT". None for anything else: another host (names included, so nothing
// depends on name resolution), a missing or non-decimal port, or a port above 65535.
std::optional<ListenAddress> try_parse_listen_address(std::string_view text);

// True for a dotted IPv4 address in 127.0.0.0/8 (decimal octets without leading zeros).
bool is_loopback_ipv4(std::string_view host);

// "host:port", the form Host headers and origins name the bridge by.
std::string authority(const ListenAddress& address);

}  // namespace quenlow::host::headless
