// Building the argument schemas of the built-in tools.
#pragma once

#include <initializer_list>
#include <nlohmann/json.hpp>
#include <string_view>
#include <utility>

#include "support/json/value.h"

namespace quenlow::services::tools {

// {"description", "type"}
inline json::Value property(std::string_view type, std::string_view description) {
  return {{"type", type}, {"description", description}};
}

// {"properties", "required", "type": "object"}; `required` keeps its order.
inline json::Value object_schema(json::Value properties,
                                 std::initializer_list<std::string_view> required) {
  json::Value names = json::Value::array();
  for (std::string_view name : required) names.push_back(name);
  return {
      {"type", "object"}, {"properties", std::move(properties)}, {"required", std::move(names)}};
}

}  // namespace quenlow::services::tools
