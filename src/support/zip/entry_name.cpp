/*
 * Reads an entry's stored name as UTF-8 text and cuts a name into components for a path.
 * decode_entry_name tries the possible encodings from the most explicit to the least, with
 * unicode_path searching the extra data for a name that overrides the stored one. safe_components
 * works on text alone and shares no state with it; it drops the parts that could lead out of a
 * folder and refuses names with control characters.
 */
#include "support/zip/entry_name.h"

#include <zlib.h>

#include <array>
#include <cstdint>

#include "support/text/utf8.h"
#include "support/zip/zip_format.h"

namespace quenlow::zip {
namespace {

// Code page 437, bytes 0x80 to 0xFF.
constexpr std::array<char16_t, 128> kCp437 = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF,
    0x00EE, 0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA,
    0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557,
    0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559,
    0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4,
    0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x00B2, 0x25A0, 0x00A0};

std::string bytes_text(std::span<const std::byte> raw) {
  return std::string(reinterpret_cast<const char*>(raw.data()), raw.size());
}

// The Unicode path extra field (0x7075): version 1, the CRC-32 of the stored name, UTF-8 name.
std::optional<std::string> unicode_path(std::span<const std::byte> raw,
                                        std::span<const std::byte> extra) {
  std::size_t at = 0;
  while (at + 4 <= extra.size()) {
    const std::uint16_t id = format::le16(extra, at);
    const std::uint16_t length = format::le16(extra, at + 2);
    // A field claiming more bytes than remain ends the search, which keeps the reads below in
    // bounds.
    if (at + 4 + length > extra.size()) return std::nullopt;
    // The version and checksum take 5 bytes, so a shorter field is passed over and the le32 read
    // stays inside it.
    if (id == 0x7075 && length >= 5 && std::to_integer<int>(extra[at + 4]) == 1) {
      const std::uint32_t stored = format::le32(extra, at + 5);
      const auto actual = static_cast<std::uint32_t>(
          crc32_z(0, reinterpret_cast<const Bytef*>(raw.data()), raw.size()));
      // A mismatch means the stored name was changed after this field was written, so the field no
      // longer describes it.
      if (stored != actual) return std::nullopt;
      // The name starts after 4 header bytes, 1 version byte and 4 checksum bytes; a field length
      // of 12 leaves 7 bytes of name.
      return text::to_utf8_lossy(bytes_text(extra.subspan(at + 9, length - 5)));
    }
    at += 4 + length;
  }
  return std::nullopt;
}

bool is_drive(std::string_view component) {
  return component.size() >= 2 && component[1] == ':' &&
         ((component[0] >= 'A' && component[0] <= 'Z') ||
          (component[0] >= 'a' && component[0] <= 'z'));
}

}  // namespace

std::string decode_entry_name(std::span<const std::byte> raw, std::span<const std::byte> extra,
                              bool utf8_flag) {
  // The flag settles the encoding, so the extra data is not looked at.
  if (utf8_flag) return text::to_utf8_lossy(bytes_text(raw));
  if (auto name = unicode_path(raw, extra)) return *name;
  // Unix tools store UTF-8 names without the flag; code page 437 text is almost never valid
  // UTF-8 beyond ASCII.
  const std::string stored = bytes_text(raw);
  if (text::is_valid_utf8(stored)) return stored;
  std::string out;
  out.reserve(raw.size());
  for (const std::byte b : raw) {
    const auto value = std::to_integer<unsigned char>(b);
    // ASCII bytes are copied as they are; subtracting 0x80 from the others gives an index from 0
    // to 127.
    if (value < 0x80) {
      out += static_cast<char>(value);
    } else {
      text::append_utf8(out, kCp437[value - 0x80]);
    }
  }
  return out;
}

// Parts are dropped, not resolved: "C:\a/../b" gives "a" and "b", with ".." not removing "a". A
// name with nothing left, such as "" or "/", gives an empty list rather than none, so callers must
// handle both.
std::optional<std::vector<std::string>> safe_components(std::string_view name) {
  const std::size_t nul = name.find('\0');
  if (nul != std::string_view::npos) name = name.substr(0, nul);
  std::vector<std::string> out;
  bool first = true;
  std::size_t start = 0;
  // `<=` lets the last pass see an empty tail at start == size; start then moves past the end and
  // the loop stops.
  while (start <= name.size()) {
    std::size_t end = name.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = name.size();
    std::string_view component = name.substr(start, end - start);
    // Done before the checks below, so that "C:" alone becomes empty and "C:.." becomes "..", and
    // both are dropped.
    if (first && is_drive(component)) component.remove_prefix(2);  // "C:" or "C:rest"
    first = false;
    start = end + 1;
    if (component.empty() || component == "." || component == "..") continue;
    for (const char c : component) {
      // The cast matters where char is signed: UTF-8 bytes from 0x80 up would be negative and pass
      // for control characters.
      if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return std::nullopt;
    }
    out.emplace_back(component);
  }
  return out;
}

}  // namespace quenlow::zip
