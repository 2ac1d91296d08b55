// Reading and writing typed values (records, lists, scalars) as JSON text. Light: generic
// values appear only by reference here, so this header needs nlohmann's forward declarations
// alone. `json.h` adds parsing, dumping and building generic values.
#pragma once

#include <string>
#include <string_view>

#include "support/json/codec.h"
#include "support/json/error.h"
#include "support/json/record.h"
#include "support/json/text_reader.h"
#include "support/json/value.h"
#include "support/json/value_reader.h"
#include "support/json/writer.h"

namespace quenlow::json {

// Strictly reads a T (a record, list, scalar…) from `text`; throws json::Error.
template <typename T>
T read(std::string_view text) {
  TextReader reader(text);
  T out{};
  Codec<T>::read(reader, out);
  reader.finish();
  return out;
}

// Reads a T from `text` leniently, as a record's kLenient member would be read: JSON syntax is
// still strict (throws json::Error), but a value of another shape reads as T's default.
template <typename T>
T read_lenient(std::string_view text) {
  TextReader reader(text);
  T out{};
  json::read_lenient(reader, out);
  reader.finish();
  return out;
}

// Reads a T from an already-parsed value leniently; never throws.
template <typename T>
T from_value_lenient(const Value& value) {
  ValueReader reader(value);
  T out{};
  json::read_lenient(reader, out);
  return out;
}

// Reads a T from an already-parsed value, with the same checks; throws json::Error.
template <typename T>
T from_value(const Value& value) {
  ValueReader reader(value);
  T out{};
  Codec<T>::read(reader, out);
  return out;
}

template <typename T>
void write(Writer& writer, const T& value) {
  Codec<T>::write(writer, value);
}

template <typename T>
std::string write(const T& value, Style style = Style::kCompact) {
  std::string out;
  Writer writer(out, style);
  Codec<T>::write(writer, value);
  return out;
}

}  // namespace quenlow::json
