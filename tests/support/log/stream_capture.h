// Test helper: captures what is written to standard output or standard error.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace quenlow::log {

// Sends everything written to `stream`'s descriptor into a temporary file until finish().
class StreamCapture {
 public:
  explicit StreamCapture(std::FILE* stream) : stream_(stream), fd_(fileno(stream)) {
    std::fflush(stream_);
    std::string path = ::testing::TempDir() + "log_capture_XXXXXX";
    file_ = mkstemp(path.data());
    unlink(path.c_str());
    saved_ = dup(fd_);
    dup2(file_, fd_);
  }
  StreamCapture(const StreamCapture&) = delete;
  StreamCapture& operator=(const StreamCapture&) = delete;
  ~StreamCapture() { finish(); }

  // Restores the stream and returns what was written to it, split into lines.
  std::vector<std::string> finish() {
    if (saved_ < 0) return {};
    std::fflush(stream_);
    dup2(saved_, fd_);
    close(saved_);
    saved_ = -1;
    std::string text;
    lseek(file_, 0, SEEK_SET);
    char buffer[4096];
    for (ssize_t n; (n = read(file_, buffer, sizeof buffer)) > 0;) text.append(buffer, n);
    close(file_);
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

 private:
  std::FILE* stream_;
  int fd_;
  int file_ = -1;
  int saved_ = -1;
};

}  // namespace quenlow::log
