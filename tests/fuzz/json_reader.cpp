// The strict JSON reader: any bytes either fail with json::Error or give a value that writes back
// as text reading to the same value, compact and indented alike.
#include <cstddef>
#include <cstdint>

#include "fuzz_check.h"
#include "support/json/json.h"

using namespace quenlow;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  json::Value value;
  try {
    value = json::parse(fuzz::as_text(data, size));
  } catch (const json::Error&) {
    return 0;
  }
  const std::string compact = json::dump(value);
  fuzz::check(json::parse(compact) == value, "the written value reads back unchanged");
  const std::string indented = json::dump(value, json::Style::kIndented);
  fuzz::check(json::dump(json::parse(indented)) == compact, "indented text reads back the same");
  return 0;
}
