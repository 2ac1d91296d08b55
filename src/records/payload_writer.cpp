/*
 * Has the producer end each payload with a line feed, then splits there; the views point into
 * `text`, which must outlive them unchanged.
 */
#include "records/payload_writer.h"

namespace quenlow::records {

std::vector<std::string_view> gather_payloads(const PayloadWriter& write, std::string& text) {
  write(PayloadFrame{text, "", "\n"});
  std::vector<std::string_view> payloads;
  const std::string_view all(text);
  for (std::size_t start = 0; start < all.size();) {
    const std::size_t end = all.find('\n', start);
    payloads.push_back(all.substr(start, end - start));
    start = end + 1;
  }
  return payloads;
}

}  // namespace quenlow::records
