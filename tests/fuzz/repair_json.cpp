// Repair of model-written JSON: whatever the bytes, the answer is JSON the program's reader
// takes, and a text that already is JSON comes back unchanged.
#include "services/repair_json/repair_json.h"

#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_check.h"
#include "support/json/json.h"

using namespace quenlow;

namespace {

bool reads_as_json(std::string_view text) {
  try {
    json::parse(text);
    return true;
  } catch (const json::Error&) {
    return false;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = fuzz::as_text(data, size);
  const std::string repaired = services::tools::repair_json(text);
  fuzz::check(reads_as_json(repaired), "repair_json answers JSON");
  if (services::tools::is_json_text(text)) {
    fuzz::check(repaired == text, "JSON text comes back unchanged");
  }
  if (const auto completed = services::tools::complete_truncated_json(text)) {
    fuzz::check(reads_as_json(*completed), "a completion is JSON");
  }
  return 0;
}
