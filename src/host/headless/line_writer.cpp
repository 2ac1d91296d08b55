#include "host/headless/line_writer.h"

#include "support/file/write_all.h"

namespace quenlow::host::headless {
namespace {

// A buffer that grew past this for one large line gives its memory back after the write.
constexpr std::size_t kKeptCapacity = 1024 * 1024;

}  // namespace

LineWriter::~LineWriter() {
  std::lock_guard lock(mutex_);
  write_held_locked();
}

void LineWriter::write_line(std::string_view line) {
  write_line_with([line](std::string& out) { out.append(line); });
}

void LineWriter::after_line() {
  if (runtime::OutputBatch::is_open() && held_.size() < kHeldBytes) {
    runtime::OutputBatch::hold_until_close(*this);
  } else {
    write_held_locked();
  }
}

void LineWriter::write_held() {
  std::lock_guard lock(mutex_);
  write_held_locked();
}

void LineWriter::write_held_locked() {
  if (held_.empty()) return;
  if (!broken_ && file::write_all(fd_, held_) != 0) broken_ = true;
  held_.clear();
  if (held_.capacity() > kKeptCapacity) std::string().swap(held_);
}

}  // namespace quenlow::host::headless
