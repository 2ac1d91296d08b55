// The exact pieces the semantic index is written and read with: how a file's text is cut into
// chunks, and the storage form of a vector. Pure; any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quenlow::services::indexer {

inline constexpr std::size_t kChunkChars = 1000;   // characters of a full window
inline constexpr std::size_t kChunkOverlap = 100;  // characters shared by neighbouring windows

struct TextChunk {
  std::string text;
  std::size_t start = 0;  // offset of its first character, in characters
};

// A text of at most 1000 bytes is one chunk (an empty text one empty chunk). A longer one is
// cut into windows of at most 1000 characters (Unicode scalar values), each starting 100
// characters before the end of the one before, the last one reaching the end of the text.
// Never fails on valid UTF-8.
std::vector<TextChunk> chunk_text(std::string_view text);

// Each value as its 4 IEEE-754 bytes, least significant first, in order; no header.
std::vector<std::uint8_t> vector_to_blob(std::span<const float> vector);

// The values of a stored vector; none when the length is not a multiple of 4.
std::optional<std::vector<float>> blob_to_vector(std::span<const std::uint8_t> blob);

}  // namespace quenlow::services::indexer
