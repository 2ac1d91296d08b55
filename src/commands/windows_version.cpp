/*
 * Turns raw registry values into a version text and a GUID text. The two outer readers pass what
 * they find to registry_dword or registry_text, which check the type before decoding the bytes. A
 * value that is missing or of the wrong type comes back as nullopt, and the outer reader decides
 * whether that ends the result or falls back to a default.
 */
#include "commands/windows_version.h"

#include "support/text/charset.h"
#include "support/text/trim.h"

namespace quenlow::commands::device {

namespace {

std::optional<RegistryValue> find(const RegistryValues& key, std::string_view name) {
  auto found = key.find(name);
  if (found == key.end()) return std::nullopt;
  return found->second;
}

}  // namespace

std::optional<std::uint32_t> registry_dword(const RegistryValue& value) {
  if (value.data.size() != 4) return std::nullopt;
  // Going through unsigned char keeps bytes of 0x80 and above from sign-extending over the higher
  // bits. Little-endian bytes 0A 00 00 00 give 10.
  auto byte = [&](std::size_t i) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(value.data[i]));
  };
  if (value.type == kRegDword) return byte(0) | byte(1) << 8 | byte(2) << 16 | byte(3) << 24;
  if (value.type == kRegDwordBigEndian) {
    return byte(3) | byte(2) << 8 | byte(1) << 16 | byte(0) << 24;
  }
  return std::nullopt;
}

std::optional<std::string> registry_text(const RegistryValue& value) {
  if (value.type != kRegSz && value.type != kRegExpandSz && value.type != kRegMultiSz) {
    return std::nullopt;
  }
  // Only NULs at the end go, so those between the strings of a REG_MULTI_SZ stay in the text.
  std::string text = text::decode_utf16le(value.data);
  while (!text.empty() && text.back() == '\0') text.pop_back();
  return text;
}

std::optional<std::string> os_version_from_registry(const std::optional<RegistryValues>& key) {
  if (!key) return std::nullopt;
  auto major_value = find(*key, "CurrentMajorVersionNumber");
  if (!major_value) return std::nullopt;
  auto major = registry_dword(*major_value);
  if (!major) return std::nullopt;
  std::uint32_t minor = 0;
  if (auto minor_value = find(*key, "CurrentMinorVersionNumber")) {
    minor = registry_dword(*minor_value).value_or(0);
  }
  auto build_value = find(*key, "CurrentBuildNumber");
  if (!build_value) return std::nullopt;
  auto build = registry_text(*build_value);
  if (!build) return std::nullopt;
  // Major 10, no minor and build text "19045" give "10.0 (build 19045)".
  return std::to_string(*major) + "." + std::to_string(minor) + " (build " + *build + ")";
}

std::string machine_guid_from_registry(const std::optional<RegistryValue>& value) {
  if (!value) return "";
  auto text = registry_text(*value);
  if (!text) return "";
  return std::string(text::trim(*text));
}

}  // namespace quenlow::commands::device
