/*
 * Turns bytes into padded Base64 and back through lookup tables built at compile time from one
 * alphabet string. Encoding sizes the output once, then fills it in three stages: six bytes per
 * round, three bytes per round, and a padded remainder. Decoding handles whole quads first and the
 * last quad apart, since only there may padding stand. A fault returns a Base64Error at once, so a
 * partly decoded result never reaches the caller.
 */
#include "support/text/base64.h"

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

namespace quenlow::text {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
// Lies outside the symbol values 0 to 63, so one lookup both maps and validates. "=" maps to it
// too, which is how padding in any quad but the last is refused.
constexpr std::uint8_t kInvalid = 0xFF;
constexpr char kPad = '=';

constexpr std::array<std::uint8_t, 256> make_decode_table() {
  std::array<std::uint8_t, 256> table{};
  for (auto& value : table) value = kInvalid;
  for (std::uint8_t i = 0; i < 64; ++i) table[static_cast<unsigned char>(kAlphabet[i])] = i;
  return table;
}
constexpr auto kDecode = make_decode_table();

// The two symbols of every 12-bit value, in output order.
constexpr std::array<std::array<char, 2>, 4096> make_pair_table() {
  std::array<std::array<char, 2>, 4096> table{};
  // The high six bits give the first symbol: 0x4D6 splits into 19 and 22, the pair "TW".
  for (std::size_t v = 0; v < table.size(); ++v) table[v] = {kAlphabet[v >> 6], kAlphabet[v & 63]};
  return table;
}
constexpr auto kPairs = make_pair_table();

// The cast keeps the index within 0 to 255 where char is signed.
std::uint8_t value_of(char c) {
  return kDecode[static_cast<unsigned char>(c)];
}
unsigned byte_of(char c) {
  return static_cast<unsigned char>(c);
}

Base64Error invalid_symbol(char c, std::size_t offset) {
  return {"Invalid symbol " + std::to_string(byte_of(c)) + ", offset " + std::to_string(offset) +
          "."};
}

}  // namespace

// `bytes` must not view into `out`: the resize may move that buffer before the input is read.
void append_base64(std::string& out, std::string_view bytes) {
  std::size_t start = out.size();
  out.resize(start + base64_encoded_size(bytes.size()));
  const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
  std::size_t n = bytes.size();
  std::size_t i = 0;
  char* o = out.data() + start;
  // Six bytes at a time from one 8-byte load: four 12-bit pairs of symbols.
  for (; i + 8 <= n; i += 6) {
    // The load reads two bytes more than the round consumes, so the loop needs eight bytes left
    // though it advances by six.
    std::uint64_t v;
    std::memcpy(&v, in + i, sizeof v);
    // The first input byte has to be the most significant one, or the shifts below would yield the
    // symbols out of order.
    if constexpr (std::endian::native == std::endian::little) v = __builtin_bswap64(v);
    // Shifts 52, 40, 28 and 16 cover the top 48 bits; the low 16 are read again by the next round.
    for (int shift = 52; shift >= 16; shift -= 12) {
      std::memcpy(o, &kPairs[(v >> shift) & 0xFFF], 2);
      o += 2;
    }
  }
  for (; i + 3 <= n; i += 3) {
    std::uint32_t v = (std::uint32_t{in[i]} << 16) | (std::uint32_t{in[i + 1]} << 8) | in[i + 2];
    std::memcpy(o, &kPairs[v >> 12], 2);
    std::memcpy(o + 2, &kPairs[v & 0xFFF], 2);
    o += 4;
  }
  // One byte left gives two symbols and "==", two give three symbols and "=". "M" (0x4D) becomes
  // 0x4D0000, whose top sextets 19 and 16 make "TQ==".
  if (std::size_t rest = n - i; rest != 0) {
    std::uint32_t v = std::uint32_t{in[i]} << 16;
    if (rest == 2) v |= std::uint32_t{in[i + 1]} << 8;
    *o++ = kAlphabet[v >> 18];
    *o++ = kAlphabet[(v >> 12) & 63];
    *o++ = rest == 2 ? kAlphabet[(v >> 6) & 63] : kPad;
    *o++ = kPad;
  }
}

std::string base64_encode(std::string_view bytes) {
  std::string out;
  append_base64(out, bytes);
  return out;
}

// Whole quads first, then the last (possibly padded) quad. Faults are reported in the order a
// reader meets them, except that a lone last byte outside the alphabet (a trailing line feed,
// say) is named before anything else.
std::variant<std::string, Base64Error> base64_decode(std::string_view text) {
  std::size_t n = text.size();
  std::size_t rest = n % 4;
  if (rest == 1 && text[n - 1] != kPad && value_of(text[n - 1]) == kInvalid) {
    return invalid_symbol(text[n - 1], n - 1);
  }
  // The last quad may hold padding, so it is left to the tail even when complete.
  std::size_t body = n - rest;
  if (rest == 0 && body >= 4) body -= 4;

  std::string out;
  out.reserve(n / 4 * 3 + 3);
  for (std::size_t i = 0; i < body; i += 4) {
    std::uint32_t v = 0;
    for (std::size_t k = 0; k < 4; ++k) {
      std::uint8_t m = value_of(text[i + k]);
      if (m == kInvalid) return invalid_symbol(text[i + k], i + k);
      v = (v << 6) | m;
    }
    out.push_back(static_cast<char>(v >> 16));
    out.push_back(static_cast<char>((v >> 8) & 0xFF));
    out.push_back(static_cast<char>(v & 0xFF));
  }

  std::array<std::uint8_t, 4> morsels{};
  std::size_t count = 0;
  std::size_t padding = 0;
  std::size_t first_pad = 0;
  char last_symbol = 0;
  for (std::size_t k = 0; body + k < n; ++k) {
    char c = text[body + k];
    if (c == kPad) {
      // Padding may only follow two or three symbols of a quad.
      if (k < 2) return invalid_symbol(c, body + k);
      if (padding == 0) first_pad = k;
      ++padding;
      continue;
    }
    // A symbol after padding is blamed on the first "=": "AA=A" reports symbol 61 at offset 2.
    if (padding > 0) return invalid_symbol(kPad, body + first_pad);
    std::uint8_t m = value_of(c);
    if (m == kInvalid) return invalid_symbol(c, body + k);
    last_symbol = c;
    morsels[count++] = m;
  }
  // A lone symbol holds six bits, less than a byte: "AAAAA" reports length 5.
  if (n != 0 && count < 2) {
    return Base64Error{"Invalid input length: " + std::to_string(body + count)};
  }
  if ((padding + count) % 4 != 0) return Base64Error{"Invalid padding"};

  std::size_t tail_bytes = count * 6 / 8;
  // Left-aligns the symbols in 32 bits; absent ones stay zero from the initialisation of
  // `morsels`.
  std::uint32_t v = (std::uint32_t{morsels[0]} << 26) | (std::uint32_t{morsels[1]} << 20) |
                    (std::uint32_t{morsels[2]} << 14) | (std::uint32_t{morsels[3]} << 8);
  // Masks the bits below the decoded bytes. "QR==" gives v = 0x41100000 and one byte, so
  // 0x00FFFFFF catches the stray bit and symbol 82 is refused; "QQ==" gives 0x41000000 and passes
  // as "A".
  std::uint32_t unused = tail_bytes >= 4 ? 0 : (~std::uint32_t{0} >> (tail_bytes * 8));
  if ((v & unused) != 0) {
    return Base64Error{"Invalid last symbol " + std::to_string(byte_of(last_symbol)) + ", offset " +
                       std::to_string(body + count - 1) + "."};
  }
  for (std::size_t b = 0; b < tail_bytes; ++b) out.push_back(static_cast<char>(v >> (24 - 8 * b)));
  return out;
}

}  // namespace quenlow::text
