/*
 * Turns an entry's compressed bytes into its content, with one decoder object per entry stream.
 * make_decoder picks the class from the entry's method; the classes built on a library pull
 * compressed bytes through an Input, lend the library whatever is buffered and consume just what
 * it took. With room in the buffer, their read loops until at least one byte has come out, so a
 * short count is normal and 0 means the end. A source that ends before its stream does is reported
 * through truncated().
 */
#include "support/zip/decoder.h"

#include <bzlib.h>
#include <lzma.h>
#include <zlib.h>
#include <zstd.h>

#include <array>
#include <string>
#include <vector>

#include "support/zip/zip_error.h"
#include "support/zip/zip_format.h"

namespace quenlow::zip {
namespace {

constexpr std::size_t kInputSize = 64 * 1024;

// Holds compressed input read ahead from the source.
class Input {
 public:
  explicit Input(ByteSource source) : source_(std::move(source)), buffer_(kInputSize) {}

  // Refills when empty; false once the source has ended and nothing is left.
  bool fill() {
    // Leftover bytes are served first; refilling only an emptied buffer means nothing unread is
    // overwritten.
    if (pos_ < end_) return true;
    if (ended_) return false;
    pos_ = 0;
    end_ = source_(buffer_);
    // An empty read is remembered, so the source is not called again once it has reported its end.
    if (end_ == 0) ended_ = true;
    return end_ > 0;
  }
  const std::byte* data() const { return buffer_.data() + pos_; }
  std::size_t available() const { return end_ - pos_; }
  // `n` must not exceed available(), or the subtraction there would wrap round.
  void consume(std::size_t n) { pos_ += n; }

 private:
  ByteSource source_;
  std::vector<std::byte> buffer_;
  std::size_t pos_ = 0;
  std::size_t end_ = 0;
  bool ended_ = false;
};

[[noreturn]] void truncated() {
  throw invalid_archive("unexpected end of compressed data");
}

// Needs no Input: the caller's buffer goes straight to the source, whose 0 becomes the end of the
// entry.
class StoredDecoder final : public Decoder {
 public:
  explicit StoredDecoder(ByteSource source) : source_(std::move(source)) {}
  std::size_t read(std::span<std::byte> out) override { return source_(out); }

 private:
  ByteSource source_;
};

class InflateDecoder final : public Decoder {
 public:
  explicit InflateDecoder(ByteSource source) : input_(std::move(source)) {
    // Negative window bits select raw Deflate with a 32 KiB window: ZIP stores no zlib header or
    // trailer around the data.
    if (inflateInit2(&zs_, -15) != Z_OK) throw Error("inflate: cannot start the decompressor");
  }
  ~InflateDecoder() override { inflateEnd(&zs_); }

  std::size_t read(std::span<std::byte> out) override {
    if (done_ || out.empty()) return 0;
    zs_.next_out = reinterpret_cast<Bytef*>(out.data());
    // zlib counts in 32 bits, so a request is capped at 1 GiB; without the cap, a 4 GiB buffer
    // would be cast to a length of 0.
    zs_.avail_out = static_cast<uInt>(std::min<std::size_t>(out.size(), 1u << 30));
    const uInt wanted = zs_.avail_out;
    // avail_out still equal to wanted means nothing was written yet. inflate may swallow input, a
    // block header for instance, without any output, and returning then would give 0, which
    // callers take for the end.
    while (zs_.avail_out == wanted) {
      const bool more = input_.fill();
      // Set on each pass because fill() may have put new data in the buffer. The const_cast only
      // satisfies zlib's field type; inflate does not write to its input.
      zs_.next_in = reinterpret_cast<Bytef*>(const_cast<std::byte*>(input_.data()));
      zs_.avail_in = more ? static_cast<uInt>(input_.available()) : 0;
      const int status = inflate(&zs_, Z_NO_FLUSH);
      if (more) input_.consume(input_.available() - zs_.avail_in);
      // Once the source has ended, inflate still runs on empty input so that output it holds back
      // can come out; if that yields nothing either, the stream was cut short.
      if (!more && status != Z_STREAM_END && zs_.avail_out == wanted) truncated();
      if (status == Z_STREAM_END) {
        done_ = true;
        break;
      }
      // Z_BUF_ERROR only says this call could make no progress, so it is not treated as
      // corruption; the next pass brings more input or ends in the check above.
      if (status != Z_OK && status != Z_BUF_ERROR) {
        throw invalid_archive(std::string("corrupt deflate stream") +
                              (zs_.msg ? std::string(": ") + zs_.msg : ""));
      }
    }
    return wanted - zs_.avail_out;
  }

 private:
  Input input_;
  // zlib's state points back to this struct, so its address must stay the same from inflateInit2
  // to inflateEnd.
  z_stream zs_{};
  bool done_ = false;
};

class Bzip2Decoder final : public Decoder {
 public:
  explicit Bzip2Decoder(ByteSource source) : input_(std::move(source)) {
    if (BZ2_bzDecompressInit(&bz_, 0, 0) != BZ_OK) {
      throw Error("bzip2: cannot start the decompressor");
    }
  }
  ~Bzip2Decoder() override { BZ2_bzDecompressEnd(&bz_); }

  std::size_t read(std::span<std::byte> out) override {
    if (done_ || out.empty()) return 0;
    bz_.next_out = reinterpret_cast<char*>(out.data());
    bz_.avail_out = static_cast<unsigned>(std::min<std::size_t>(out.size(), 1u << 30));
    const unsigned wanted = bz_.avail_out;
    while (bz_.avail_out == wanted) {
      const bool more = input_.fill();
      bz_.next_in = reinterpret_cast<char*>(const_cast<std::byte*>(input_.data()));
      bz_.avail_in = more ? static_cast<unsigned>(input_.available()) : 0;
      const int status = BZ2_bzDecompress(&bz_);
      if (more) input_.consume(input_.available() - bz_.avail_in);
      // bzip2 keeps answering BZ_OK when given no input, so without this check a truncated stream
      // would loop forever.
      if (!more && status != BZ_STREAM_END && bz_.avail_out == wanted) truncated();
      if (status == BZ_STREAM_END) {
        done_ = true;
        break;
      }
      if (status != BZ_OK) throw invalid_archive("corrupt bzip2 stream");
    }
    return wanted - bz_.avail_out;
  }

 private:
  Input input_;
  bz_stream bz_{};
  bool done_ = false;
};

// XZ streams, and the LZMA of method 14 through liblzma's .lzma decoder.
class LzmaDecoder final : public Decoder {
 public:
  LzmaDecoder(ByteSource source, bool xz, const EntryInfo& entry) : input_(std::move(source)) {
    if (xz) {
      // UINT64_MAX sets no memory limit. LZMA_CONCATENATED decodes several .xz streams in a row as
      // one.
      if (lzma_stream_decoder(&ls_, UINT64_MAX, LZMA_CONCATENATED) != LZMA_OK) {
        throw Error("xz: cannot start the decompressor");
      }
      return;
    }
    // Method 14: version (2 bytes), properties size (2), properties, then the LZMA data. The
    // .lzma header is the properties and the size (unknown when an end marker is promised).
    std::array<std::byte, 4> head{};
    // Method 14 consumes from the source already in the constructor, so a damaged or cut-off start
    // throws from make_decoder, before any read().
    read_exact(head);
    const std::size_t props_size = format::le16(head, 2);
    if (props_size != 5) throw invalid_archive("unsupported LZMA properties");
    read_exact(std::span(header_.data(), 5));
    const bool end_marker = (entry.flags & 0x2) != 0;
    // The size goes in little-endian: 300 (0x12C) becomes 0x2C, 0x01 and six zero bytes. Eight
    // 0xFF bytes mean unknown, and decoding then runs up to the end marker.
    for (int i = 0; i < 8; ++i) {
      header_[5 + i] =
          end_marker ? std::byte{0xFF} : static_cast<std::byte>((entry.size >> (8 * i)) & 0xFF);
    }
    header_left_ = header_.size();
    if (lzma_alone_decoder(&ls_, UINT64_MAX) != LZMA_OK) {
      throw Error("lzma: cannot start the decompressor");
    }
  }
  ~LzmaDecoder() override { lzma_end(&ls_); }

  std::size_t read(std::span<std::byte> out) override {
    if (done_ || out.empty()) return 0;
    ls_.next_out = reinterpret_cast<uint8_t*>(out.data());
    ls_.avail_out = out.size();
    while (ls_.avail_out == out.size()) {
      if (header_left_ > 0) {
        // The .lzma header first, then the archive's data.
        ls_.next_in =
            reinterpret_cast<const uint8_t*>(header_.data() + header_.size() - header_left_);
        ls_.avail_in = header_left_;
        const lzma_ret status = lzma_code(&ls_, LZMA_RUN);
        // liblzma may take only part of the header. The position is counted from its end: with 3
        // of 13 bytes left, the next pass resumes at offset 10.
        header_left_ = ls_.avail_in;
        if (status != LZMA_OK) throw invalid_archive("corrupt LZMA header");
        continue;
      }
      const bool more = input_.fill();
      ls_.next_in = reinterpret_cast<const uint8_t*>(input_.data());
      ls_.avail_in = more ? input_.available() : 0;
      // LZMA_FINISH tells liblzma that no more input follows; with LZMA_CONCATENATED it reports
      // LZMA_STREAM_END only then. Later calls must keep passing it, which holds because fill()
      // stays false once the source has ended.
      const lzma_ret status = lzma_code(&ls_, more ? LZMA_RUN : LZMA_FINISH);
      if (more) input_.consume(input_.available() - ls_.avail_in);
      if (status == LZMA_STREAM_END) {
        done_ = true;
        break;
      }
      if (status != LZMA_OK) {
        // liblzma answers LZMA_OK to a first call without progress and LZMA_BUF_ERROR to the next,
        // so truncation is tested here and again after this block.
        if (!more && status == LZMA_BUF_ERROR) truncated();
        throw invalid_archive("corrupt LZMA stream");
      }
      if (!more && ls_.avail_out == out.size()) truncated();
    }
    return out.size() - ls_.avail_out;
  }

 private:
  // Gathers bytes across refills, since the source may deliver fewer at a time than asked for.
  void read_exact(std::span<std::byte> out) {
    std::size_t done = 0;
    while (done < out.size()) {
      if (!input_.fill()) truncated();
      const std::size_t take = std::min(out.size() - done, input_.available());
      std::copy_n(input_.data(), take, out.data() + done);
      input_.consume(take);
      done += take;
    }
  }

  Input input_;
  std::array<std::byte, 13> header_{};
  std::size_t header_left_ = 0;
  lzma_stream ls_ = LZMA_STREAM_INIT;
  bool done_ = false;
};

class ZstdDecoder final : public Decoder {
 public:
  explicit ZstdDecoder(ByteSource source) : input_(std::move(source)), zs_(ZSTD_createDStream()) {
    if (zs_ == nullptr) throw Error("zstd: cannot start the decompressor");
  }
  ~ZstdDecoder() override { ZSTD_freeDStream(zs_); }

  std::size_t read(std::span<std::byte> out) override {
    if (out.empty()) return 0;
    ZSTD_outBuffer output{out.data(), out.size(), 0};
    while (output.pos == 0) {
      const bool more = input_.fill();
      // The source may end only between frames; inside one, the decoder is called again to flush
      // what it holds.
      if (!more && frame_done_) return 0;
      ZSTD_inBuffer in{input_.data(), more ? input_.available() : 0, 0};
      const std::size_t status = ZSTD_decompressStream(zs_, &output, &in);
      if (more) input_.consume(in.pos);
      if (ZSTD_isError(status)) {
        throw invalid_archive(std::string("corrupt zstd stream: ") + ZSTD_getErrorName(status));
      }
      // A status of 0 means the frame is complete and fully flushed. Decoding then carries on with
      // whatever input follows, so frames in a row come out as one stream.
      frame_done_ = status == 0;
      if (!more && output.pos == 0) {
        if (!frame_done_) truncated();
        return 0;
      }
    }
    return output.pos;
  }

 private:
  Input input_;
  ZSTD_DStream* zs_;
  bool frame_done_ = false;
};

}  // namespace

std::unique_ptr<Decoder> make_decoder(const EntryInfo& entry, ByteSource source) {
  switch (static_cast<Method>(entry.method)) {
    case Method::kStored:
      return std::make_unique<StoredDecoder>(std::move(source));
    case Method::kDeflated:
      return std::make_unique<InflateDecoder>(std::move(source));
    case Method::kDeflate64:
      return make_deflate64_decoder(std::move(source));
    case Method::kBzip2:
      return std::make_unique<Bzip2Decoder>(std::move(source));
    case Method::kLzma:
      return std::make_unique<LzmaDecoder>(std::move(source), false, entry);
    case Method::kXz:
      return std::make_unique<LzmaDecoder>(std::move(source), true, entry);
    case Method::kZstd:
      return std::make_unique<ZstdDecoder>(std::move(source));
  }
  throw unsupported_archive("Compression method not supported");
}

}  // namespace quenlow::zip
