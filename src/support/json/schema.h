// The JSON Schema of a type, written from its TypeInfo: records become objects with their
// described "properties" and "required" names, lists arrays of their "items".
#pragma once

#include "support/json/type_info.h"
#include "support/json/value.h"

namespace quenlow::json {

// {"type": …} of `info`, with "properties" and "required" for a record (in field order; hidden
// fields left out), "items" for a list; an optional is its element's schema. A field's schema
// adds its "description", "enum", "minimum", "maximum" and "default". Any thread.
Value json_schema(const TypeInfo& info);

}  // namespace quenlow::json
