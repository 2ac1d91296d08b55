// Looking members up in generic values without throwing: absent or of another type is none.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "support/json/value.h"

namespace quenlow::json {

// The member `key` of `object`, or null when `object` is not an object or lacks it.
inline const Value* find_member(const Value& object, std::string_view key) {
  if (!object.is_object()) return nullptr;
  auto found = object.find(key);
  return found == object.end() ? nullptr : &*found;
}

// The member `key` when it is a string, else null.
inline const std::string* find_string(const Value& object, std::string_view key) {
  const Value* value = find_member(object, key);
  return value && value->is_string() ? value->get_ptr<const std::string*>() : nullptr;
}

}  // namespace quenlow::json
