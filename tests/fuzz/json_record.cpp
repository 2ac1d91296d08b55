// Records read from outside text: any bytes either fail with json::Error or give a record that
// the same value, already parsed, gives too, and that writes back as text reading to itself.
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "records/chat_completion_reply.h"
#include "records/mcp.h"
#include "records/reflection.h"
#include "records/schedule.h"
#include "support/json/json.h"

using namespace quenlow;

namespace {

// One member of every kind the record layer reads.
struct Inner {
  std::string name;
  std::optional<std::int64_t> count;
  static constexpr auto json_record() {
    return json::record("Inner", json::field("name", &Inner::name),
                        json::field("count", &Inner::count));
  }
};

struct Sample {
  std::uint8_t small = 0;
  std::int32_t signed_number = 0;
  std::uint64_t big = 0;
  float single = 0;
  double ratio = 0;
  bool on = false;
  std::string text;
  std::optional<std::string> note;
  std::vector<std::int16_t> list;
  std::map<std::string, float> weights;
  json::Value extra;
  std::optional<Inner> inner;
  std::vector<Inner> lenient;
  static constexpr auto json_record() {
    return json::record("Sample", json::field("small", &Sample::small, json::kDefaulted),
                        json::field("signed", &Sample::signed_number, json::kDefaulted),
                        json::field("big", &Sample::big, json::kDefaulted),
                        json::field("single", &Sample::single, json::kDefaulted),
                        json::field("ratio", &Sample::ratio, json::kDefaulted),
                        json::field("on", &Sample::on, json::kDefaulted),
                        json::field("text", &Sample::text),
                        json::field("note", &Sample::note, json::kSkipIfNone),
                        json::field("list", &Sample::list, json::kDefaulted),
                        json::field("weights", &Sample::weights, json::kDefaulted),
                        json::field("extra", &Sample::extra, json::kDefaulted),
                        json::field("inner", &Sample::inner),
                        json::field("lenient", &Sample::lenient, json::kLenient));
  }
};

template <typename T>
std::optional<T> try_read(std::string_view text) {
  try {
    return json::read<T>(text);
  } catch (const json::Error&) {
    return std::nullopt;
  }
}

// Read from text and from the parsed value alike; written back, read again to the same text.
template <typename T>
void round_trip(std::string_view text) {
  const std::optional<T> read = try_read<T>(text);
  if (!read) return;
  const std::string written = json::write(*read);
  fuzz::check(json::write(json::from_value<T>(json::parse(text))) == written,
              "a record reads the same from text and from its value");
  const std::optional<T> again = try_read<T>(written);
  fuzz::check(again && json::write(*again) == written, "a written record reads back");
}

// Records that are only read: any failure is a json::Error.
template <typename T>
void read_only(std::string_view text) {
  try_read<T>(text);
  try {
    json::read_lenient<T>(text);
  } catch (const json::Error&) {
    // the one failure allowed; any other exception ends the run as a finding
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = fuzz::as_text(data, size);
  round_trip<Sample>(text);
  round_trip<records::McpServerConfig>(text);
  round_trip<records::ScheduleSpec>(text);
  round_trip<std::vector<std::optional<float>>>(text);
  read_only<records::ChatCompletionReply>(text);
  read_only<records::JsonRpcResponse>(text);
  read_only<records::ReflectionOutput>(text);
  return 0;
}
