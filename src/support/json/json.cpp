/*
 * Turns text into a generic value and back by delegating to TextReader and Writer.
 */
#include "support/json/json.h"

#include <nlohmann/json.hpp>

namespace quenlow::json {

Value parse(std::string_view text) {
  return TextReader(text).parse_document();
}

std::string dump(const Value& value, Style style) {
  std::string out;
  Writer(out, style).value(value);
  return out;
}

}  // namespace quenlow::json
