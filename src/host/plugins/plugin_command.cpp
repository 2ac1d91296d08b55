#include "host/plugins/plugin_command.h"

#include <nlohmann/json.hpp>

namespace quenlow::host::plugins {

std::string not_found_text(std::string_view name) {
  return "Command " + std::string(name) + " not found";
}

std::string_view command_part(std::string_view name) {
  std::size_t bar = name.find('|');
  return bar == std::string_view::npos ? std::string_view() : name.substr(bar + 1);
}

namespace plugin_detail {

const json::Value& args_value(const Call& call) {
  static const json::Value kEmpty = json::Value::object();
  const json::Value* value = call.payload.json_value();
  return value && !value->is_null() ? *value : kEmpty;
}

void refuse_args(const Call& call, const std::exception& error) {
  throw HostError("invalid args for command " + std::string(command_part(call.command)) + ": " +
                  error.what());
}

}  // namespace plugin_detail

}  // namespace quenlow::host::plugins
