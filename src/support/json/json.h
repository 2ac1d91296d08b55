// Generic values: parsing, dumping and building them, over the typed reading and writing of
// `io.h`. Includes nlohmann's whole header; a file that only reads and writes typed values
// includes `io.h` instead.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "support/json/io.h"
#include "support/json/value.h"

namespace quenlow::json {

// Strictly reads one generic value from `text`; throws json::Error.
Value parse(std::string_view text);

// Writes a generic value; never throws.
std::string dump(const Value& value, Style style = Style::kCompact);

// The generic value of a record (through its text, so the two always agree).
template <typename T>
Value to_value(const T& value) {
  return parse(write(value));
}

}  // namespace quenlow::json
