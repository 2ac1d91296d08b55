/*
 * Builds a gzip stream in memory by feeding zlib the head, then the fill in blocks of at most 1
 * MiB, then a finishing call that writes the trailer, so the uncompressed content never exists
 * whole.
 */
#include "fakes/gzip_body.h"

#include <zlib.h>

#include <stdexcept>
#include <vector>

namespace quenlow::fakes {

std::string gzip_repeated(std::string_view head, char fill, std::size_t count) {
  z_stream stream{};
  // 15 window bits + 16: a gzip header and trailer around the deflate stream.
  if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY) !=
      Z_OK) {
    throw std::runtime_error("deflateInit2 failed");
  }
  std::string out;
  std::vector<unsigned char> buffer(1 << 16);
  const std::string block(1 << 20, fill);
  const auto feed = [&](std::string_view bytes, int flush) {
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    stream.avail_in = static_cast<uInt>(bytes.size());
    // A full output buffer means zlib may hold more output, so deflate runs again until it leaves
    // room; by then the input is used up too.
    do {
      stream.next_out = buffer.data();
      stream.avail_out = static_cast<uInt>(buffer.size());
      deflate(&stream, flush);
      out.append(reinterpret_cast<const char*>(buffer.data()), buffer.size() - stream.avail_out);
    } while (stream.avail_out == 0);
  };
  feed(head, Z_NO_FLUSH);
  for (std::size_t left = count; left > 0;) {
    const std::size_t take = std::min(left, block.size());
    feed(std::string_view(block).substr(0, take), Z_NO_FLUSH);
    left -= take;
  }
  feed({}, Z_FINISH);
  deflateEnd(&stream);
  return out;
}

}  // namespace quenlow::fakes
