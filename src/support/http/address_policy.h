// Which addresses a request may connect to: every address, or only public ones (no loopback,
// unspecified, link-local, private, CGNAT, unique-local or multicast address), with a list of
// addresses and blocks allowed besides.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct sockaddr;

namespace quenlow::http {

// One IPv4 or IPv6 address; an IPv4-mapped IPv6 address (::ffff:a.b.c.d) is held as its IPv4.
struct IpAddress {
  bool v6 = false;
  std::array<std::uint8_t, 16> bytes{};  // the first 4 for IPv4

  // An address in its usual text form ("127.0.0.1", "::1"); none when `text` is not one.
  static std::optional<IpAddress> parse(std::string_view text);
  // The address of a socket address; none for a family other than IPv4 and IPv6.
  static std::optional<IpAddress> from_sockaddr(const sockaddr& address);

  std::string text() const;
};

// The kind of non-public range `address` lies in ("loopback", "private", "link-local", …), or
// none for a public address.
std::optional<std::string_view> reserved_range(const IpAddress& address);

// Immutable; copies share nothing.
class AddressPolicy {
 public:
  // Loopback, unspecified, link-local, private, CGNAT, unique-local and multicast addresses are
  // refused.
  static AddressPolicy public_only();
  // Public addresses and those of `allowance`: addresses or CIDR blocks separated by commas
  // ("127.0.0.1,10.0.0.0/8"); parts that are neither are ignored.
  static AddressPolicy public_and(std::string_view allowance);

  // Why a connection to `address` is refused ("127.0.0.1 is not a public address (loopback)"),
  // none when it is allowed.
  std::optional<std::string> refusal(const IpAddress& address) const;

 private:
  struct Block {
    IpAddress base;
    int prefix = 0;
  };
  std::vector<Block> allowed_;
};

}  // namespace quenlow::http
