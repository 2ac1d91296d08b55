// The response head as libcurl hands it over, one header line at a time: the status line and
// fields of each block, and which block is the final one. Pure; one thread at a time.
#pragma once

#include <string_view>

#include "support/http/headers.h"

namespace quenlow::http {

class HeadReader {
 public:
  // With `follow_redirects`, a 3xx block naming a Location is one libcurl follows, not the head.
  explicit HeadReader(bool follow_redirects) : follow_redirects_(follow_redirects) {}

  // Takes one line, with or without its line end. A field value's CR or NUL becomes a blank (a
  // value may not hold one, and it must not reach a reported header); a line starting with a
  // blank continues the field before it; a line without a colon is dropped. Lines after the final
  // block (trailers) are ignored.
  void add_line(std::string_view line);

  // True once the final block has ended: the first that is neither 1xx nor a followed redirect.
  bool done() const { return done_; }
  // The status of the block read last, 0 when its status line had none.
  int status() const { return status_; }
  // The fields of the block read last, in arrival order; call once.
  Headers take_headers() { return std::move(headers_); }

 private:
  void end_block();

  bool follow_redirects_;
  bool done_ = false;
  int status_ = 0;
  Headers headers_;
  bool has_location_ = false;
};

}  // namespace quenlow::http
