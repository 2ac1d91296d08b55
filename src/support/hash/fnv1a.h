// 64-bit FNV-1a hashing.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace quenlow::hash {

inline constexpr std::uint64_t kFnv1a64Offset = 0xcbf29ce484222325ULL;
inline constexpr std::uint64_t kFnv1a64Prime = 0x100000001b3ULL;

// The 64-bit FNV-1a hash of the bytes of `data`.
constexpr std::uint64_t fnv1a_64(std::string_view data) {
  std::uint64_t hash = kFnv1a64Offset;
  for (char byte : data) {
    hash ^= static_cast<std::uint8_t>(byte);
    hash *= kFnv1a64Prime;
  }
  return hash;
}

// fnv1a_64 of `data` as 16 lower-case hexadecimal digits.
inline std::string fnv1a_64_hex(std::string_view data) {
  constexpr char kHex[] = "0123456789abcdef";
  std::uint64_t hash = fnv1a_64(data);
  std::string text(16, '0');
  for (std::size_t i = 16; i > 0; --i) {
    text[i - 1] = kHex[hash & 0x0F];
    hash >>= 4;
  }
  return text;
}

}  // namespace quenlow::hash
