// The WHATWG encodings this build decodes, and the labels that name them.
#pragma once

#include <span>
#include <string_view>

namespace quenlow::text {

// How an encoding's bytes are turned into text.
enum class DecoderKind {
  kUtf8,         // our own lossy UTF-8 decoder
  kIcu,          // an ICU converter
  kUserDefined,  // x-user-defined: high bytes map to U+F780..U+F7FF
  kReplacement,  // any non-empty input becomes one U+FFFD
};

// Where a WHATWG decoder maps a lone byte that the ICU table leaves unmapped.
enum class LoneByteFix {
  kNone,
  kGbEuro,     // GB18030: 0x80 is U+20AC
  kSjisC1_80,  // Shift_JIS: 0x80 is U+0080
};

struct Encoding {
  std::string_view name;  // the WHATWG name
  DecoderKind kind;
  const char* icu_name;  // ICU converter, for kIcu only
  LoneByteFix fix;
  std::string_view labels;  // every label naming it, lower case, separated by blanks
};

// Every encoding of the table, for tests that open each converter.
std::span<const Encoding> all_encodings();

// The encoding that `label` names (ASCII case-insensitive, surrounding ASCII white space
// ignored), or nullptr.
const Encoding* find_encoding(std::string_view label);

}  // namespace quenlow::text
