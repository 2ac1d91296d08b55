#include "support/zip/zip_writer.h"

#include <zlib.h>

#include <array>

#include "support/zip/zip_error.h"
#include "support/zip/zip_format.h"

namespace quenlow::zip {

using format::kMax16;
using format::kMax32;
using format::Packer;

namespace {

constexpr std::size_t kBufferSize = 256 * 1024;
constexpr std::uint64_t kLargeFileLimit = kMax32;

bool is_ascii(std::string_view text) {
  for (char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

}  // namespace

struct ZipWriter::Pending {
  EntryInfo info;
  bool large_file = false;
  bool deflating = false;
  bool raw = false;  // bytes arrive compressed already
  z_stream zs{};

  ~Pending() {
    if (deflating) deflateEnd(&zs);
  }
};

ZipWriter::ZipWriter(FileHandle file) : file_(std::move(file)) {
  buffer_.reserve(kBufferSize);
}

ZipWriter::~ZipWriter() {
  if (finished_) return;
  try {
    finish();
  } catch (const std::exception&) {
    // Dropped unfinished after a failure: that failure is what its caller reports, and a
    // destructor cannot report another.
  }
}

void ZipWriter::add_directory(std::string name, const EntryOptions& options) {
  if (name.empty() || (name.back() != '/' && name.back() != '\\')) name += '/';
  EntryOptions stored = options;
  stored.method = Method::kStored;
  begin_entry(std::move(name), 0, stored, options.unix_mode.value_or(kFolderMode));
  end_entry();
}

void ZipWriter::start_file(std::string name, const EntryOptions& options) {
  if (options.method != Method::kStored && options.method != Method::kDeflated) {
    throw unsupported_archive("Compression method not supported");
  }
  begin_entry(std::move(name), static_cast<std::uint16_t>(options.method), options,
              options.unix_mode.value_or(kFileMode));
  if (options.method == Method::kDeflated) {
    auto& zs = current_->zs;
    if (deflateInit2(&zs, options.level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
      throw Error("deflate: cannot start the compressor");
    }
    current_->deflating = true;
  }
}

void ZipWriter::write(std::span<const std::byte> data) {
  if (!current_ || current_->raw) throw Error("no file entry is open");
  Pending& entry = *current_;
  if (!entry.large_file && entry.info.size + data.size() > kLargeFileLimit) {
    throw Error("Large file option has not been set");
  }
  entry.info.crc32 = static_cast<std::uint32_t>(
      crc32_z(entry.info.crc32, reinterpret_cast<const Bytef*>(data.data()), data.size()));
  entry.info.size += data.size();
  if (!entry.deflating) {
    emit(data);
    entry.info.compressed_size += data.size();
    return;
  }
  std::array<std::byte, 64 * 1024> out;
  auto& zs = entry.zs;
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<std::byte*>(data.data()));
  zs.avail_in = 0;
  std::size_t left = data.size();
  while (left > 0 || zs.avail_in > 0) {
    if (zs.avail_in == 0) {
      const std::size_t take = std::min<std::size_t>(left, 1u << 30);
      zs.avail_in = static_cast<uInt>(take);
      left -= take;
    }
    zs.next_out = reinterpret_cast<Bytef*>(out.data());
    zs.avail_out = static_cast<uInt>(out.size());
    deflate(&zs, Z_NO_FLUSH);
    const std::size_t produced = out.size() - zs.avail_out;
    emit(std::span(out.data(), produced));
    entry.info.compressed_size += produced;
  }
}

void ZipWriter::add_compressed_file(std::string name, Method method, const EntryOptions& options,
                                    std::uint32_t crc, std::uint64_t size,
                                    std::span<const std::byte> compressed) {
  begin_entry(std::move(name), static_cast<std::uint16_t>(method), options,
              options.unix_mode.value_or(kFileMode));
  current_->raw = true;
  current_->info.crc32 = crc;
  current_->info.size = size;
  current_->info.compressed_size = compressed.size();
  emit(compressed);
  end_entry();
}

void ZipWriter::finish() {
  if (finished_) throw Error("the archive is already finished");
  finished_ = true;
  end_entry();
  write_central_directory();
  flush();
  file_.close();
}

void ZipWriter::begin_entry(std::string name, std::uint16_t method, const EntryOptions& options,
                            std::uint32_t mode) {
  if (finished_) throw Error("the archive is already finished");
  end_entry();
  if (name.size() > kMax16) throw invalid_archive("entry name too long");
  auto entry = std::make_unique<Pending>();
  entry->large_file = options.large_file;
  EntryInfo& info = entry->info;
  info.name = std::move(name);
  info.flags = is_ascii(info.name) ? 0 : format::kFlagUtf8;
  info.method = method;
  info.modified = options.modified;
  info.local_header_offset = position_;
  info.made_by = static_cast<std::uint16_t>((3u << 8) | (options.large_file ? 45 : 20));
  info.external_attributes = (mode << 16) | ((mode & 0170000) == 0040000 ? 0x10 : 0);

  Packer header;
  header.u32(format::kLocalHeader);
  header.u16(options.large_file ? 45 : 20);
  header.u16(info.flags);
  header.u16(info.method);
  header.u16(info.modified.time);
  header.u16(info.modified.date);
  header.u32(0);  // checksum and sizes follow when the entry ends
  header.u32(options.large_file ? kMax32 : 0);
  header.u32(options.large_file ? kMax32 : 0);
  header.u16(info.name.size());
  header.u16(options.large_file ? 20 : 0);
  header.bytes(info.name);
  if (options.large_file) {
    header.u16(format::kZip64Extra);
    header.u16(16);
    header.u64(0);
    header.u64(0);
  }
  current_ = std::move(entry);
  emit(header.data());
}

void ZipWriter::end_entry() {
  if (!current_) return;
  std::unique_ptr<Pending> entry = std::move(current_);
  EntryInfo& info = entry->info;
  if (entry->deflating) {
    std::array<std::byte, 64 * 1024> out;
    auto& zs = entry->zs;
    zs.next_in = nullptr;
    zs.avail_in = 0;
    int status = Z_OK;
    while (status != Z_STREAM_END) {
      zs.next_out = reinterpret_cast<Bytef*>(out.data());
      zs.avail_out = static_cast<uInt>(out.size());
      status = deflate(&zs, Z_FINISH);
      const std::size_t produced = out.size() - zs.avail_out;
      emit(std::span(out.data(), produced));
      info.compressed_size += produced;
      if (status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR) break;
    }
  }
  entries_.push_back(info);
  zip64_locals_.push_back(entry->large_file);
  if (!entry->large_file && info.compressed_size > kLargeFileLimit) {
    throw Error("Large file option has not been set");
  }
  Packer patch;
  patch.u32(info.crc32);
  if (entry->large_file) {
    patch.u32(kMax32);
    patch.u32(kMax32);
  } else {
    patch.u32(info.compressed_size);
    patch.u32(info.size);
  }
  flush();
  file_.write_at(info.local_header_offset + 14, patch.data());
  if (entry->large_file) {
    Packer sizes;
    sizes.u64(info.size);
    sizes.u64(info.compressed_size);
    file_.write_at(info.local_header_offset + format::kLocalHeaderSize + info.name.size() + 4,
                   sizes.data());
  }
}

void ZipWriter::emit(std::span<const std::byte> data) {
  position_ += data.size();
  if (buffer_.size() + data.size() > kBufferSize) flush();
  if (data.size() >= kBufferSize) {
    file_.write_all(data);
    return;
  }
  buffer_.insert(buffer_.end(), data.begin(), data.end());
}

void ZipWriter::flush() {
  if (buffer_.empty()) return;
  // On a failed write the buffered bytes are dropped, so a later finish does not repeat them.
  std::vector<std::byte> pending;
  pending.swap(buffer_);
  buffer_.reserve(kBufferSize);
  file_.write_all(pending);
}

void ZipWriter::write_central_directory() {
  const std::uint64_t start = position_;
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    const EntryInfo& info = entries_[i];
    const bool big_sizes =
        zip64_locals_[i] || info.size >= kMax32 || info.compressed_size >= kMax32;
    const bool big_offset = info.local_header_offset >= kMax32;
    Packer extra;
    if (big_sizes || big_offset) {
      extra.u16(format::kZip64Extra);
      extra.u16((big_sizes ? 16 : 0) + (big_offset ? 8 : 0));
      if (big_sizes) {
        extra.u64(info.size);
        extra.u64(info.compressed_size);
      }
      if (big_offset) extra.u64(info.local_header_offset);
    }
    const bool zip64 = big_sizes || big_offset;
    Packer header;
    header.u32(format::kCentralHeader);
    header.u16((3u << 8) | (zip64 ? 45 : 20));
    header.u16(zip64 ? 45 : 20);
    header.u16(info.flags);
    header.u16(info.method);
    header.u16(info.modified.time);
    header.u16(info.modified.date);
    header.u32(info.crc32);
    header.u32(big_sizes ? kMax32 : info.compressed_size);
    header.u32(big_sizes ? kMax32 : info.size);
    header.u16(info.name.size());
    header.u16(extra.size());
    header.u16(0);  // comment
    header.u16(0);  // disk
    header.u16(0);  // internal attributes
    header.u32(info.external_attributes);
    header.u32(big_offset ? kMax32 : info.local_header_offset);
    header.bytes(info.name);
    header.bytes(extra.data());
    emit(header.data());
  }
  const std::uint64_t size = position_ - start;
  const std::uint64_t count = entries_.size();
  const bool zip64 = count >= kMax16 || start >= kMax32 || size >= kMax32;
  Packer end;
  if (zip64) {
    const std::uint64_t zip64_end = position_;
    end.u32(format::kZip64EndOfCentralDirectory);
    end.u64(format::kZip64EndSize - 12);
    end.u16((3u << 8) | 45);
    end.u16(45);
    end.u32(0);
    end.u32(0);
    end.u64(count);
    end.u64(count);
    end.u64(size);
    end.u64(start);
    end.u32(format::kZip64Locator);
    end.u32(0);
    end.u64(zip64_end);
    end.u32(1);
  }
  end.u32(format::kEndOfCentralDirectory);
  end.u16(0);
  end.u16(0);
  end.u16(zip64 ? kMax16 : count);
  end.u16(zip64 ? kMax16 : count);
  end.u32(zip64 ? kMax32 : size);
  end.u32(zip64 ? kMax32 : start);
  end.u16(0);
  emit(end.data());
}

}  // namespace quenlow::zip
