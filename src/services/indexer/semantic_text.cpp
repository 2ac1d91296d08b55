/*
 * Cuts UTF-8 text into overlapping character windows, and turns float vectors into portable bytes
 * and back. Windows are counted in characters but sliced in bytes, so a table of byte offsets
 * links the two. Both vector directions go through the same byte swap, which keeps stored blobs
 * independent of the host's byte order.
 */
#include "services/indexer/semantic_text.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>

namespace quenlow::services::indexer {
namespace {

static_assert(sizeof(float) == 4 && std::numeric_limits<float>::is_iec559);

// Byte offsets of every character start, then the text's end.
std::vector<std::uint32_t> char_offsets(std::string_view text) {
  std::vector<std::uint32_t> offsets;
  offsets.reserve(text.size() + 1);
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Continuation bytes (10xxxxxx) never start a character.
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
      offsets.push_back(static_cast<std::uint32_t>(i));
    }
  }
  offsets.push_back(static_cast<std::uint32_t>(text.size()));
  return offsets;
}

std::uint32_t to_little_endian(std::uint32_t bits) {
  if constexpr (std::endian::native == std::endian::big) return __builtin_bswap32(bits);
  return bits;
}

}  // namespace

std::vector<TextChunk> chunk_text(std::string_view text) {
  // A text never has more characters than bytes, so one this short fits a single window and needs
  // no offset table.
  if (text.size() <= kChunkChars) return {TextChunk{std::string(text), 0}};
  const std::vector<std::uint32_t> offsets = char_offsets(text);
  const std::size_t count = offsets.size() - 1;
  std::vector<TextChunk> chunks;
  chunks.reserve(count / (kChunkChars - kChunkOverlap) + 1);
  std::size_t start = 0;
  while (true) {
    const std::size_t end = std::min(start + kChunkChars, count);
    chunks.push_back(
        {std::string(text.substr(offsets[start], offsets[end] - offsets[start])), start});
    if (start + kChunkChars >= count) break;
    // A text of 2500 characters gives windows starting at 0, 900 and 1800, the last ending at
    // 2500. With the present constants `next` is always past `start`; falling back to `end` keeps
    // the loop advancing should the overlap ever reach the window size.
    const std::size_t next = end < kChunkOverlap ? 0 : end - kChunkOverlap;
    start = next > start ? next : end;
  }
  return chunks;
}

std::vector<std::uint8_t> vector_to_blob(std::span<const float> vector) {
  std::vector<std::uint8_t> blob(vector.size() * 4);
  for (std::size_t i = 0; i < vector.size(); ++i) {
    const std::uint32_t bits = to_little_endian(std::bit_cast<std::uint32_t>(vector[i]));
    std::memcpy(blob.data() + i * 4, &bits, 4);
  }
  return blob;
}

std::optional<std::vector<float>> blob_to_vector(std::span<const std::uint8_t> blob) {
  if (blob.size() % 4 != 0) return std::nullopt;
  std::vector<float> vector(blob.size() / 4);
  for (std::size_t i = 0; i < vector.size(); ++i) {
    std::uint32_t bits = 0;
    // Copied bytewise because a byte span promises no alignment for a 32-bit read.
    std::memcpy(&bits, blob.data() + i * 4, 4);
    vector[i] = std::bit_cast<float>(to_little_endian(bits));
  }
  return vector;
}

}  // namespace quenlow::services::indexer
