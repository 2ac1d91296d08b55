/*
 * Takes the whole value off `reader` before `read` runs, so a misfit never leaves the outer reader
 * mid-value.
 */
#include "support/json/record.h"

#include <nlohmann/json.hpp>

namespace quenlow::json {

bool read_parsed_copy(Reader& reader, void (*read)(Reader& copy, void* out), void* out) {
  const Value value = reader.read_value();
  try {
    ValueReader copy(value);
    read(copy, out);
    return true;
  } catch (const Error&) {
    return false;
  }
}

}  // namespace quenlow::json
