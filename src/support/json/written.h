// A value already written as its JSON text: a long answer written straight from where it was
// read, with no value of T built on the way. Written as that text and described as a T, so the
// contract still names the answer's type.
#pragma once

#include <string>

#include "support/json/codec.h"
#include "support/json/type_info.h"
#include "support/json/writer.h"

namespace quenlow::json {

template <typename T>
struct Written {
  std::string text;  // compact JSON text of a T
};

template <typename T>
inline constexpr bool kIsWritten = false;
template <typename T>
inline constexpr bool kIsWritten<Written<T>> = true;

template <typename T>
struct Codec<Written<T>> {
  static void write(Writer& writer, const Written<T>& value) { writer.raw(value.text); }
};

template <typename T>
struct Describe<Written<T>> {
  static constexpr const TypeInfo& kInfo = type_info<T>();
};

}  // namespace quenlow::json
