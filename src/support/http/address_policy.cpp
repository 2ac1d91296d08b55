/*
 * Turns address text and socket addresses into one byte form and decides whether a policy refuses
 * a connection to such an address. Both ways in fold IPv4-mapped IPv6 into IPv4, so the IPv4 rows
 * of the range table also cover ::ffff:127.0.0.1. A refusal starts with a lookup in that table,
 * and only an address found there is compared with the policy's own blocks, which public_and reads
 * from a comma-separated list. Both comparisons need the same family and equal leading bits.
 */
#include "support/http/address_policy.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <charconv>
#include <cstring>

#include "support/text/trim.h"

namespace quenlow::http {
namespace {

// True when the first `prefix` bits of `a` and `b` agree.
bool same_prefix(const std::array<std::uint8_t, 16>& a, const std::array<std::uint8_t, 16>& b,
                 int prefix) {
  for (int bit = 0; bit < prefix; ++bit) {
    const int byte = bit / 8;
    const int mask = 0x80 >> (bit % 8);
    if ((a[byte] & mask) != (b[byte] & mask)) return false;
  }
  return true;
}

struct Range {
  bool v6;
  std::array<std::uint8_t, 16> base;
  int prefix;
  std::string_view kind;
};

// The ranges that lead to this machine, its networks or to no single host.
constexpr std::array<Range, 14> kReserved = {{
    {false, {0}, 8, "unspecified"},
    {false, {127}, 8, "loopback"},
    {false, {10}, 8, "private"},
    {false, {172, 16}, 12, "private"},
    {false, {192, 168}, 16, "private"},
    {false, {169, 254}, 16, "link-local"},
    {false, {100, 64}, 10, "CGNAT"},
    {false, {224}, 4, "multicast"},
    {true, {}, 128, "unspecified"},
    {true, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}, 128, "loopback"},
    {true, {0xfe, 0x80}, 10, "link-local"},
    {true, {0xfe, 0xc0}, 10, "site-local"},
    {true, {0xfc}, 7, "unique-local"},
    {true, {0xff}, 8, "multicast"},
}};

IpAddress from_v6_bytes(const std::uint8_t* bytes) {
  static constexpr std::uint8_t kMapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
  IpAddress address;
  if (std::memcmp(bytes, kMapped, sizeof kMapped) == 0) {
    std::copy(bytes + 12, bytes + 16, address.bytes.begin());
  } else {
    address.v6 = true;
    std::copy(bytes, bytes + 16, address.bytes.begin());
  }
  return address;
}

}  // namespace

// The copy supplies the terminating NUL inet_pton needs. Bytes stay in network order, first octet
// at index 0, as same_prefix expects.
std::optional<IpAddress> IpAddress::parse(std::string_view text) {
  const std::string copy(text);
  in_addr v4{};
  if (inet_pton(AF_INET, copy.c_str(), &v4) == 1) {
    IpAddress address;
    std::memcpy(address.bytes.data(), &v4, 4);
    return address;
  }
  in6_addr v6{};
  if (inet_pton(AF_INET6, copy.c_str(), &v6) == 1) return from_v6_bytes(v6.s6_addr);
  return std::nullopt;
}

// The family decides how many bytes are read, so the storage behind `address` must be as large as
// that family's structure.
std::optional<IpAddress> IpAddress::from_sockaddr(const sockaddr& address) {
  if (address.sa_family == AF_INET) {
    sockaddr_in v4{};
    std::memcpy(&v4, &address, sizeof v4);
    IpAddress out;
    std::memcpy(out.bytes.data(), &v4.sin_addr, 4);
    return out;
  }
  if (address.sa_family == AF_INET6) {
    sockaddr_in6 v6{};
    std::memcpy(&v6, &address, sizeof v6);
    return from_v6_bytes(v6.sin6_addr.s6_addr);
  }
  return std::nullopt;
}

std::string IpAddress::text() const {
  char buffer[INET6_ADDRSTRLEN] = {};
  inet_ntop(v6 ? AF_INET6 : AF_INET, bytes.data(), buffer, sizeof buffer);
  return buffer;
}

std::optional<std::string_view> reserved_range(const IpAddress& address) {
  for (const Range& range : kReserved) {
    if (range.v6 == address.v6 && same_prefix(range.base, address.bytes, range.prefix)) {
      return range.kind;
    }
  }
  return std::nullopt;
}

AddressPolicy AddressPolicy::public_only() {
  return AddressPolicy();
}

AddressPolicy AddressPolicy::public_and(std::string_view allowance) {
  AddressPolicy policy;
  while (!allowance.empty()) {
    const std::size_t comma = allowance.find(',');
    const std::string_view part = text::trim_blanks(allowance.substr(0, comma));
    // Moves on before any `continue` below, so a part that is skipped cannot stall the loop.
    allowance = comma == std::string_view::npos ? std::string_view() : allowance.substr(comma + 1);
    const std::size_t slash = part.find('/');
    const std::optional<IpAddress> base = IpAddress::parse(part.substr(0, slash));
    if (!base) continue;
    // The limit follows the folded family, so a mapped address takes an IPv4 prefix of 0 to 32.
    // Without a slash the prefix stays at the full width: a single address.
    const int bits = base->v6 ? 128 : 32;
    int prefix = bits;
    if (slash != std::string_view::npos) {
      const std::string_view digits = part.substr(slash + 1);
      const auto [end, error] =
          std::from_chars(digits.data(), digits.data() + digits.size(), prefix);
      // from_chars stops at the first character that is no digit, so the end check is what rejects
      // "8x".
      if (error != std::errc() || end != digits.data() + digits.size() || prefix < 0 ||
          prefix > bits) {
        continue;
      }
    }
    policy.allowed_.push_back({*base, prefix});
  }
  return policy;
}

// A public address returns before the list is looked at, so an allowance can lift a refusal but
// never cause one.
std::optional<std::string> AddressPolicy::refusal(const IpAddress& address) const {
  const std::optional<std::string_view> range = reserved_range(address);
  if (!range) return std::nullopt;
  const bool allowed = std::any_of(allowed_.begin(), allowed_.end(), [&](const Block& block) {
    return block.base.v6 == address.v6 &&
           same_prefix(block.base.bytes, address.bytes, block.prefix);
  });
  if (allowed) return std::nullopt;
  return address.text() + " is not a public address (" + std::string(*range) + ")";
}

}  // namespace quenlow::http
