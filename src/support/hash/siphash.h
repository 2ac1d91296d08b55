// SipHash with a chosen number of compression and finalisation rounds (SipHash-2-4 is the
// reference, SipHash-1-3 the fast variant hash tables use).
#pragma once

#include <bit>
#include <cstdint>
#include <string_view>

namespace quenlow::hash {

// SipHash-c-d of the bytes of `data` under the 128-bit key (k0, k1).
template <int kCompressionRounds, int kFinalRounds>
constexpr std::uint64_t siphash(std::string_view data, std::uint64_t k0, std::uint64_t k1) {
  std::uint64_t v0 = k0 ^ 0x736f6d6570736575ULL;
  std::uint64_t v1 = k1 ^ 0x646f72616e646f6dULL;
  std::uint64_t v2 = k0 ^ 0x6c7967656e657261ULL;
  std::uint64_t v3 = k1 ^ 0x7465646279746573ULL;
  const auto round = [&] {
    v0 += v1;
    v1 = std::rotl(v1, 13);
    v1 ^= v0;
    v0 = std::rotl(v0, 32);
    v2 += v3;
    v3 = std::rotl(v3, 16);
    v3 ^= v2;
    v0 += v3;
    v3 = std::rotl(v3, 21);
    v3 ^= v0;
    v2 += v1;
    v1 = std::rotl(v1, 17);
    v1 ^= v2;
    v2 = std::rotl(v2, 32);
  };
  const auto absorb = [&](std::uint64_t word, int rounds) {
    v3 ^= word;
    for (int i = 0; i < rounds; ++i) round();
    v0 ^= word;
  };

  const std::size_t whole = data.size() / 8 * 8;
  for (std::size_t at = 0; at < whole; at += 8) {
    std::uint64_t word = 0;
    for (int i = 7; i >= 0; --i) word = (word << 8) | static_cast<std::uint8_t>(data[at + i]);
    absorb(word, kCompressionRounds);
  }
  std::uint64_t last = static_cast<std::uint64_t>(data.size()) << 56;
  for (std::size_t i = whole; i < data.size(); ++i) {
    last |= static_cast<std::uint64_t>(static_cast<std::uint8_t>(data[i])) << (8 * (i - whole));
  }
  absorb(last, kCompressionRounds);
  v2 ^= 0xff;
  for (int i = 0; i < kFinalRounds; ++i) round();
  return v0 ^ v1 ^ v2 ^ v3;
}

// SipHash-1-3 under the key (k0, k1).
constexpr std::uint64_t siphash_1_3(std::string_view data, std::uint64_t k0 = 0,
                                    std::uint64_t k1 = 0) {
  return siphash<1, 3>(data, k0, k1);
}

}  // namespace quenlow::hash
