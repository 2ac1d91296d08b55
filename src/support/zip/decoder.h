// Decoders of the compression methods an archive may use: each pulls compressed bytes from a
// source and yields the entry's bytes, a buffer at a time. Damaged data throws
// "invalid Zip archive: …".
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <span>

#include "support/zip/zip_entry.h"

namespace quenlow::zip {

// Reads up to `out.size()` compressed bytes; 0 at their end.
using ByteSource = std::function<std::size_t(std::span<std::byte> out)>;

class Decoder {
 public:
  virtual ~Decoder() = default;
  // Up to `out.size()` decoded bytes; 0 once the stream has ended.
  virtual std::size_t read(std::span<std::byte> out) = 0;
};

// The decoder of `entry.method`; throws "unsupported Zip archive: Compression method not
// supported" for any other method.
std::unique_ptr<Decoder> make_decoder(const EntryInfo& entry, ByteSource source);

// Deflate64 (method 9): Deflate with a 64 KiB window, length code 285 taking 16 extra bits and
// distance codes 30 and 31.
std::unique_ptr<Decoder> make_deflate64_decoder(ByteSource source);

}  // namespace quenlow::zip
