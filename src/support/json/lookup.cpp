/*
 * Finds parts of a parsed value by key or path, answering null or an empty list when nothing
 * matches. Both find_string and the object steps of find_pointer go through find_member. The
 * pointers returned lead into the caller's value, so they must not outlive it.
 */
#include "support/json/lookup.h"

#include <algorithm>
#include <cstddef>
#include <nlohmann/json.hpp>

namespace quenlow::json {

const Value* find_member(const Value& object, std::string_view key) {
  if (!object.is_object()) return nullptr;
  auto found = object.find(key);
  return found == object.end() ? nullptr : &*found;
}

const std::string* find_string(const Value& object, std::string_view key) {
  const Value* value = find_member(object, key);
  return value && value->is_string() ? value->get_ptr<const std::string*>() : nullptr;
}

const Value* find_pointer(const Value& root, std::string_view pointer) {
  const Value* at = &root;
  std::size_t pos = 0;
  while (pos < pointer.size()) {
    // Each step leaves pos on the next '/' or at the end, so this rejects only a pointer that
    // doesn't start with '/'.
    if (pointer[pos] != '/') return nullptr;
    const std::size_t end = std::min(pointer.find('/', pos + 1), pointer.size());
    std::string token;
    for (std::size_t i = pos + 1; i < end; ++i) {
      // One left-to-right pass decodes each escape once: "~01" gives "~1", not "/".
      if (pointer[i] == '~' && i + 1 < end && (pointer[i + 1] == '0' || pointer[i + 1] == '1')) {
        token += pointer[++i] == '0' ? '~' : '/';
      } else {
        token += pointer[i];
      }
    }
    pos = end;
    if (at->is_object()) {
      at = find_member(*at, token);
    } else if (at->is_array()) {
      // At most 19 digits keeps the index below 10^19, which fits a 64-bit size_t without
      // wrapping.
      if (token.empty() || token.size() > 19 || (token.size() > 1 && token[0] == '0')) {
        return nullptr;
      }
      std::size_t index = 0;
      for (char c : token) {
        if (c < '0' || c > '9') return nullptr;
        index = index * 10 + static_cast<std::size_t>(c - '0');
      }
      if (index >= at->size()) return nullptr;
      at = &(*at)[index];
    } else {
      return nullptr;
    }
    if (at == nullptr) return nullptr;
  }
  return at;
}

std::vector<std::string> string_elements(const Value& array) {
  std::vector<std::string> out;
  if (!array.is_array()) return out;
  for (const auto& element : array) {
    if (element.is_string()) out.push_back(element.get<std::string>());
  }
  return out;
}

}  // namespace quenlow::json
