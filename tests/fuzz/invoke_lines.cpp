// Invoke lines as the headless host reads them: bytes split into lines with a bound on a line's
// length (the same lines as a plain split, a long one as its head and length), each line read as
// an invoke, and every answer to it one JSON text that names the same id.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "fuzz_check.h"
#include "host/bridge_protocol.h"
#include "host/headless/line_reader.h"
#include "support/json/json.h"

using namespace quenlow;
using host::headless::LineReader;

namespace {

// The lines of `text` split at each line feed, a last one without it kept.
std::vector<std::string_view> plain_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    lines.push_back(text.substr(0, end));
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

// An answer is one JSON object whose id is the invoke's.
void check_answer(const std::string& id, const host::Reply& reply) {
  const json::Value id_value = json::parse(id);
  const json::Value answer = json::parse(host::bridge::format_reply(id, reply));
  fuzz::check(answer.at("id") == id_value, "the answer names the invoke's id");
}

void answer_line(const host::headless::Line& line) {
  if (line.too_long) {
    const auto refused = host::bridge::oversized_invoke(line.text, line.length);
    check_answer(refused.id, {false, refused.message});
    return;
  }
  const auto parsed = host::bridge::parse_invoke(line.text);
  if (const auto* invoke = std::get_if<host::bridge::Invoke>(&parsed)) {
    check_answer(invoke->id, {true, R"({"done":true})"});
    check_answer(invoke->id, {false, invoke->command});
    json::parse(host::bridge::format_event(invoke->command, "null"));
  } else {
    const auto& bad = std::get<host::bridge::BadInvoke>(parsed);
    check_answer(bad.id, {false, bad.message});
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // A small bound, so that lines past it are common; the first byte chooses it.
  const std::size_t max_line = data[0];
  const std::string_view text = fuzz::as_text(data + 1, size - 1);
  const int fd = memfd_create("invoke-lines", MFD_CLOEXEC);
  fuzz::check(fd >= 0, "memfd_create");
  fuzz::check(write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()), "write");
  fuzz::check(lseek(fd, 0, SEEK_SET) == 0, "lseek");

  const std::vector<std::string_view> expected = plain_lines(text);
  std::size_t index = 0;
  {
    LineReader reader(fd, max_line);
    while (auto line = reader.next()) {
      fuzz::check(index < expected.size(), "no more lines than the text has");
      const std::string_view want = expected[index++];
      fuzz::check(line->length == want.size(), "a line's length");
      fuzz::check(line->too_long == (want.size() > max_line), "the bound");
      const std::string_view kept = line->too_long ? want.substr(0, LineReader::kHeadBytes) : want;
      fuzz::check(line->text == kept, "a line's bytes");
      answer_line(*line);
    }
  }
  close(fd);
  fuzz::check(index == expected.size(), "every line is read");
  return 0;
}
