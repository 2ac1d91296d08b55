// HTTP response heads as libcurl hands them over, one line at a time: whatever the bytes, no
// reported field holds a CR, LF or NUL, and a Content-Type's charset is read or ignored.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_check.h"
#include "support/http/charset.h"
#include "support/http/head_reader.h"
#include "support/text/case_map.h"

using namespace quenlow;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  http::HeadReader reader(data[0] % 2 == 0);
  std::string_view rest = fuzz::as_text(data + 1, size - 1);
  while (!rest.empty()) {
    const std::size_t end = rest.find('\n');
    const std::size_t taken = end == std::string_view::npos ? rest.size() : end + 1;
    reader.add_line(rest.substr(0, taken));
    rest.remove_prefix(taken);
  }
  fuzz::check(reader.status() >= 0 && reader.status() <= 999, "a status has three digits");
  for (const http::Header& header : reader.take_headers()) {
    constexpr std::string_view kBreaks("\r\n\0", 3);
    fuzz::check(header.name.find_first_of(kBreaks) == std::string::npos, "a clean name");
    fuzz::check(header.value.find_first_of(kBreaks) == std::string::npos, "a clean value");
    if (text::equals_ignore_ascii_case(header.name, "Content-Type")) http::charset_of(header.value);
  }
  return 0;
}
