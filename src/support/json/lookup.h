// Looking members up in generic values without throwing: absent or of another type is none.
// Light: only <nlohmann/json_fwd.hpp>; a caller that reads the values found includes the whole.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "support/json/value.h"

namespace quenlow::json {

// The member `key` of `object`, or null when `object` is not an object or lacks it.
const Value* find_member(const Value& object, std::string_view key);

// The member `key` when it is a string, else null.
const std::string* find_string(const Value& object, std::string_view key);

// The value RFC 6901 pointer `pointer` selects in `root` ("" is the root itself, "/a/0" the
// first element of member "a", "~1" and "~0" stand for "/" and "~"), or null when it selects
// nothing. An array step is a decimal index without leading zeros.
const Value* find_pointer(const Value& root, std::string_view pointer);

// The string elements of an array in their order; other elements (and a non-array) give nothing.
std::vector<std::string> string_elements(const Value& array);

}  // namespace quenlow::json
