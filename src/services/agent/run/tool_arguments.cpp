#include "services/agent/run/tool_arguments.h"

#include <exception>
#include <nlohmann/json.hpp>
#include <optional>

#include "services/repair_json/repair_json.h"
#include "support/json/error.h"
#include "support/json/json.h"
#include "support/log/logger.h"
#include "support/text/utf8.h"

namespace quenlow::services::agent {
namespace {

constexpr std::size_t kRepairLogBytes = 200;

// A value that is no object: a string that holds one gives it (some models send the argument
// object as a JSON string of it), anything else {}.
json::Value as_object(json::Value value) {
  if (value.is_object()) return value;
  if (value.is_string()) {
    try {
      json::Value inner = json::parse(value.get_ref<const std::string&>());
      if (inner.is_object()) return inner;
    } catch (const json::Error&) {
      // A string that holds no JSON: {} below, as for any value that is no object.
    }
  }
  return json::Value::object();
}

}  // namespace

ToolArguments read_tool_arguments(std::string_view tool_name, std::string_view text) {
  std::string parse_error;
  try {
    return as_object(json::parse(text));
  } catch (const json::Error& error) {
    parse_error = error.what();
  }
  const std::optional<std::string> repaired = tools::try_repair_json(text);
  if (!repaired) return UnreadableArguments{"arguments are not valid JSON: " + parse_error};
  log::logger("quenlow::services::agent")
      ->warn("Tool {} arguments repaired: {} -> {}", tool_name,
             text::truncate_bytes(text, kRepairLogBytes),
             text::truncate_bytes(*repaired, kRepairLogBytes));
  return as_object(json::parse(*repaired));
}

}  // namespace quenlow::services::agent
