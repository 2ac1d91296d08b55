// Internal: the record signatures, method numbers and little-endian packing of the ZIP format.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quenlow::zip::format {

inline constexpr std::uint32_t kLocalHeader = 0x04034b50;
inline constexpr std::uint32_t kCentralHeader = 0x02014b50;
inline constexpr std::uint32_t kEndOfCentralDirectory = 0x06054b50;
inline constexpr std::uint32_t kZip64EndOfCentralDirectory = 0x06064b50;
inline constexpr std::uint32_t kZip64Locator = 0x07064b50;
inline constexpr std::uint16_t kZip64Extra = 0x0001;
inline constexpr std::uint32_t kMax32 = 0xFFFFFFFFu;
inline constexpr std::uint16_t kMax16 = 0xFFFFu;

inline constexpr std::uint16_t kFlagEncrypted = 1u << 0;
inline constexpr std::uint16_t kFlagDataDescriptor = 1u << 3;
inline constexpr std::uint16_t kFlagStrongEncryption = 1u << 6;
inline constexpr std::uint16_t kFlagUtf8 = 1u << 11;

inline constexpr std::size_t kLocalHeaderSize = 30;
inline constexpr std::size_t kCentralHeaderSize = 46;
inline constexpr std::size_t kEndSize = 22;
inline constexpr std::size_t kZip64EndSize = 56;
inline constexpr std::size_t kZip64LocatorSize = 20;

// Appends little-endian fields to a byte buffer.
class Packer {
 public:
  void u16(std::uint64_t v) { put(v, 2); }
  void u32(std::uint64_t v) { put(v, 4); }
  void u64(std::uint64_t v) { put(v, 8); }
  void bytes(std::string_view text) {
    for (char c : text) out_.push_back(static_cast<std::byte>(c));
  }
  void bytes(std::span<const std::byte> data) { out_.insert(out_.end(), data.begin(), data.end()); }
  const std::vector<std::byte>& data() const { return out_; }
  std::size_t size() const { return out_.size(); }

 private:
  void put(std::uint64_t v, int width) {
    for (int i = 0; i < width; ++i) out_.push_back(static_cast<std::byte>((v >> (8 * i)) & 0xFF));
  }
  std::vector<std::byte> out_;
};

inline std::uint64_t le(std::span<const std::byte> data, std::size_t at, int width) {
  std::uint64_t v = 0;
  for (int i = width - 1; i >= 0; --i) v = (v << 8) | std::to_integer<std::uint64_t>(data[at + i]);
  return v;
}
inline std::uint16_t le16(std::span<const std::byte> d, std::size_t at) {
  return static_cast<std::uint16_t>(le(d, at, 2));
}
inline std::uint32_t le32(std::span<const std::byte> d, std::size_t at) {
  return static_cast<std::uint32_t>(le(d, at, 4));
}
inline std::uint64_t le64(std::span<const std::byte> d, std::size_t at) {
  return le(d, at, 8);
}

}  // namespace quenlow::zip::format
