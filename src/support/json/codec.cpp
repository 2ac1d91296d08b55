/*
 * Defined out of line because assigning a Value needs nlohmann's complete type.
 */
#include "support/json/codec.h"

#include <nlohmann/json.hpp>

namespace quenlow::json {

void Codec<Value>::read(Reader& reader, Value& out) {
  out = reader.read_value();
}

}  // namespace quenlow::json
