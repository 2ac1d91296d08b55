// One pass of bytes through an ICU converter into UTF-8, with WHATWG error handling.
#pragma once

#include <string>
#include <string_view>

#include "support/text/encoding_table.h"

namespace quenlow::text {

// `bytes` converted by the ICU converter `icu_name` into UTF-8. Each malformed or unmapped
// sequence becomes U+FFFD, except the lone bytes that `fix` maps. Throws std::runtime_error
// when ICU has no such converter.
std::string decode_with_icu(std::string_view bytes, const char* icu_name, LoneByteFix fix);

}  // namespace quenlow::text
