// How the Windows registry's values become the device information's texts. Pure functions over
// values already read, so the rules hold (and are tested) on every platform.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace quenlow::commands::device {

// Registry value types, as the registry numbers them.
inline constexpr std::uint32_t kRegSz = 1;
inline constexpr std::uint32_t kRegExpandSz = 2;
inline constexpr std::uint32_t kRegBinary = 3;
inline constexpr std::uint32_t kRegDword = 4;
inline constexpr std::uint32_t kRegDwordBigEndian = 5;
inline constexpr std::uint32_t kRegMultiSz = 7;

// One value as RegQueryValueExW returns it: its type and raw bytes (texts in UTF-16LE).
struct RegistryValue {
  std::uint32_t type = kRegSz;
  std::string data;
};

// The values of one opened key, by value name.
using RegistryValues = std::map<std::string, RegistryValue, std::less<>>;

// A 32-bit number: REG_DWORD of exactly 4 bytes little-endian, REG_DWORD_BIG_ENDIAN of exactly
// 4 bytes big-endian; none for any other type or length.
std::optional<std::uint32_t> registry_dword(const RegistryValue& value);

// A text: REG_SZ, REG_EXPAND_SZ or REG_MULTI_SZ decoded from UTF-16 (invalid units as U+FFFD)
// with trailing NUL characters removed; none for any other type.
std::optional<std::string> registry_text(const RegistryValue& value);

// "{major}.{minor} (build {build})" from the CurrentVersion key's values, none when the key
// could not be opened (`key` none), the major number or the build text is missing or of another
// type. A missing or ill-typed minor number counts as 0.
std::optional<std::string> os_version_from_registry(const std::optional<RegistryValues>& key);

// The MachineGuid value as text without surrounding white space; empty when it is missing or
// not a text.
std::string machine_guid_from_registry(const std::optional<RegistryValue>& value);

}  // namespace quenlow::commands::device
