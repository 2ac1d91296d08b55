#include "support/http/head_reader.h"

#include <algorithm>
#include <string>

#include "support/text/case_map.h"
#include "support/text/trim.h"

namespace quenlow::http {
namespace {

// "HTTP/1.1 404 Not Found" -> 404; 0 when the line has no status.
int parse_status_line(std::string_view line) {
  const size_t space = line.find(' ');
  if (space == std::string_view::npos || line.size() < space + 4) return 0;
  int status = 0;
  for (size_t i = space + 1; i < space + 4; ++i) {
    if (line[i] < '0' || line[i] > '9') return 0;
    status = status * 10 + (line[i] - '0');
  }
  return status;
}

// `text` with each CR and NUL replaced by a blank, as a recipient of a field value holding one
// may do instead of refusing the message.
std::string without_cr_or_nul(std::string_view text) {
  std::string out(text);
  std::replace_if(
      out.begin(), out.end(), [](char c) { return c == '\r' || c == '\0'; }, ' ');
  return out;
}

}  // namespace

void HeadReader::add_line(std::string_view received) {
  if (done_) return;
  while (!received.empty() && (received.back() == '\n' || received.back() == '\r')) {
    received.remove_suffix(1);
  }
  const std::string line = without_cr_or_nul(received);
  if (line.starts_with("HTTP/")) {
    status_ = parse_status_line(line);
    headers_.clear();
    has_location_ = false;
    return;
  }
  if (line.empty()) {
    end_block();
    return;
  }
  if ((line.front() == ' ' || line.front() == '\t') && !headers_.empty()) {
    headers_.back().value += ' ';
    headers_.back().value += text::trim_blanks(line);
    return;
  }
  const size_t colon = line.find(':');
  if (colon == std::string::npos) return;
  const std::string_view field(line);
  Header header{std::string(text::trim_blanks(field.substr(0, colon))),
                std::string(text::trim_blanks(field.substr(colon + 1)))};
  if (text::equals_ignore_ascii_case(header.name, "Location")) has_location_ = true;
  headers_.push_back(std::move(header));
}

void HeadReader::end_block() {
  const bool interim = status_ >= 100 && status_ < 200;
  // libcurl follows every 3xx that names a Location when redirects are on.
  const bool redirected = follow_redirects_ && status_ >= 300 && status_ < 400 && has_location_;
  if (!interim && !redirected) done_ = true;
}

}  // namespace quenlow::http
