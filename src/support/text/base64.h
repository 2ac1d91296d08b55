// Base64 of RFC 4648's standard alphabet ("+", "/", "=" padding): encoding, and strict decoding
// that refuses anything but the one canonical form.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <variant>

namespace quenlow::text {

// `bytes` in Base64 with padding, no line breaks.
std::string base64_encode(std::string_view bytes);
// Appends base64_encode(bytes) to `out`.
void append_base64(std::string& out, std::string_view bytes);

// Length of base64_encode's answer for `size` bytes.
constexpr std::size_t base64_encoded_size(std::size_t size) {
  return (size + 2) / 3 * 4;
}

// Why a text is not canonical Base64; the texts are what the user sees.
struct Base64Error {
  std::string message;  // e.g. "Invalid padding", "Invalid symbol 10, offset 4."
};

// The bytes `text` encodes. Refused: a byte outside the alphabet or "=" where no padding may
// stand ("Invalid symbol {byte}, offset {offset}."), a symbol count no byte sequence has ("Invalid
// input length: {count}"), a last symbol with unused bits set ("Invalid last symbol {byte},
// offset {offset}."), and padding that is missing, excess or not canonical ("Invalid padding").
// The empty text decodes to no bytes.
std::variant<std::string, Base64Error> base64_decode(std::string_view text);

}  // namespace quenlow::text
