// The streamed reply: bytes cut into chunks of any size give the same lines as the whole body,
// every line is UTF-8, and each "data: " payload is read and applied as the agent loop does.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "records/chat_completion_reply.h"
#include "services/agent/loop/sse_lines.h"
#include "services/agent/loop/stream_event.h"
#include "support/json/json.h"
#include "support/text/utf8.h"

using namespace quenlow;
using services::agent::SseLineBuffer;

namespace {

// Every line of `body` given in chunks of `chunk` bytes, the unterminated rest last.
std::vector<std::string> lines_of(std::string_view body, std::size_t chunk) {
  SseLineBuffer buffer;
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < body.size(); at += chunk) {
    buffer.append(body.substr(at, chunk));
    while (auto line = buffer.next_line()) lines.emplace_back(*line);
  }
  if (auto rest = buffer.take_rest()) lines.emplace_back(*rest);
  return lines;
}

void apply_events(const std::vector<std::string>& lines) {
  services::agent::ModelReply reply;
  services::agent::FragmentState fragments;
  std::size_t delivered = 0;
  const services::agent::DeltaSink sink{[&](std::string_view text) { delivered += text.size(); },
                                        [&](std::string_view text) { delivered += text.size(); }};
  for (const std::string& line : lines) {
    const auto payload = services::agent::sse_data_payload(line);
    if (!payload || *payload == "[DONE]") continue;
    records::ChatCompletionReply event;
    try {
      event = json::read_lenient<records::ChatCompletionReply>(*payload);
    } catch (const json::Error&) {
      continue;
    }
    if (services::agent::apply_stream_event(std::move(event), reply, fragments, sink)) return;
  }
  fuzz::check(delivered == reply.content.size() + reply.reasoning.size(),
              "every delta reaches the sink once");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t chunk = 1 + data[0] % 16;
  const std::string_view body = fuzz::as_text(data + 1, size - 1);
  const std::vector<std::string> whole = lines_of(body, body.size() + 1);
  fuzz::check(lines_of(body, chunk) == whole, "chunking does not change the lines");
  for (const std::string& line : whole) {
    fuzz::check(text::is_valid_utf8(line), "a line is UTF-8");
    fuzz::check(line.find('\n') == std::string::npos, "a line holds no line feed");
  }
  apply_events(whole);
  return 0;
}
