// How each C++ type is written and read: one Codec<T> per type, specialised here for the
// scalars, texts, optionals, lists and maps, and in record.h for records.
#pragma once

#include <cmath>
#include <concepts>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "support/json/reader.h"
#include "support/json/value.h"
#include "support/json/writer.h"

namespace quenlow::json {

// Codec<T> has `static void write(Writer&, const T&)` and `static void read(Reader&, T&)`.
// Specialise it for a type with a form of its own (tagged unions, enums as texts).
template <typename T>
struct Codec;

template <typename T>
inline constexpr bool kIsOptional = false;
template <typename T>
inline constexpr bool kIsOptional<std::optional<T>> = true;

template <>
struct Codec<bool> {
  static void write(Writer& writer, bool value) { writer.boolean(value); }
  static void read(Reader& reader, bool& out) {
    if (reader.peek() != Kind::kBool) reader.invalid_type("a boolean");
    out = reader.read_bool();
  }
};

// The name error texts use for an integer type: "u64", "i32"…
template <typename T>
constexpr const char* integer_name() {
  constexpr bool kSigned = std::is_signed_v<T>;
  switch (sizeof(T)) {
    case 1:
      return kSigned ? "i8" : "u8";
    case 2:
      return kSigned ? "i16" : "u16";
    case 4:
      return kSigned ? "i32" : "u32";
    default:
      return kSigned ? "i64" : "u64";
  }
}

template <typename T>
requires(std::integral<T> && !std::same_as<T, bool> && !std::same_as<T, char>) struct Codec<T> {
  static void write(Writer& writer, T value) {
    if constexpr (std::is_signed_v<T>) {
      writer.integer(value);
    } else {
      writer.unsigned_integer(value);
    }
  }
  static void read(Reader& reader, T& out) {
    const Kind kind = reader.peek();
    if (kind != Kind::kUnsigned && kind != Kind::kSigned) reader.invalid_type(integer_name<T>());
    const Number number = reader.read_number();
    if (number.kind == Kind::kUnsigned) {
      if (number.u > static_cast<std::uint64_t>(std::numeric_limits<T>::max())) {
        reader.invalid_value(number, integer_name<T>());
      }
      out = static_cast<T>(number.u);
    } else {
      if constexpr (std::is_unsigned_v<T>) {
        reader.invalid_value(number, integer_name<T>());
      } else {
        if (number.i < static_cast<std::int64_t>(std::numeric_limits<T>::min())) {
          reader.invalid_value(number, integer_name<T>());
        }
        out = static_cast<T>(number.i);
      }
    }
  }
};

// Half a unit in the last place above the largest float: doubles below it round to a float.
inline constexpr double kFloatRoundingLimit = 0x1.ffffffp127;

template <typename T>
requires std::floating_point<T>
struct Codec<T> {
  static void write(Writer& writer, T value) {
    if constexpr (std::same_as<T, float>) {
      writer.number_f32(value);
    } else {
      writer.number(static_cast<double>(value));
    }
  }
  static void read(Reader& reader, T& out) {
    const Kind kind = reader.peek();
    if (kind != Kind::kUnsigned && kind != Kind::kSigned && kind != Kind::kFloat) {
      reader.invalid_type(std::same_as<T, float> ? "f32" : "f64");
    }
    const Number number = reader.read_number();
    switch (number.kind) {
      case Kind::kUnsigned:
        out = static_cast<T>(number.u);
        break;
      case Kind::kSigned:
        out = static_cast<T>(number.i);
        break;
      default:
        // A double that would round past the largest float has no f32 value (the cast would be
        // undefined); one that rounds to it, as the largest float's own shortest text does, has.
        if constexpr (std::same_as<T, float>) {
          if (!(std::fabs(number.f) < kFloatRoundingLimit)) reader.invalid_value(number, "f32");
        }
        out = static_cast<T>(number.f);
    }
  }
};

template <>
struct Codec<std::string> {
  static void write(Writer& writer, const std::string& value) { writer.string(value); }
  static void read(Reader& reader, std::string& out) {
    if (reader.peek() != Kind::kString) reader.invalid_type("a string");
    out = reader.read_string();
  }
};

// A generic value, read and written as it stands (objects in byte order of the keys).
template <>
struct Codec<Value> {
  static void write(Writer& writer, const Value& value) { writer.value(value); }
  static void read(Reader& reader, Value& out);
};

// None is written as null; null and a missing member read as none.
template <typename T>
struct Codec<std::optional<T>> {
  static void write(Writer& writer, const std::optional<T>& value) {
    if (value) {
      Codec<T>::write(writer, *value);
    } else {
      writer.null();
    }
  }
  static void read(Reader& reader, std::optional<T>& out) {
    if (reader.peek() == Kind::kNull) {
      reader.read_null();
      out.reset();
      return;
    }
    Codec<T>::read(reader, out.emplace());
  }
};

template <typename T>
struct Codec<std::vector<T>> {
  static void write(Writer& writer, const std::vector<T>& values) {
    writer.begin_array();
    for (const auto& value : values) Codec<T>::write(writer, value);
    writer.end_array();
  }
  static void read(Reader& reader, std::vector<T>& out) {
    if (reader.peek() != Kind::kArray) reader.invalid_type("a sequence");
    out.clear();
    reader.begin_array();
    while (reader.next_element()) Codec<T>::read(reader, out.emplace_back());
    reader.end_array();
  }
};

// Text-keyed maps: members in byte order of the keys; a key given twice keeps the last value.
template <typename T>
struct Codec<std::map<std::string, T>> {
  static void write(Writer& writer, const std::map<std::string, T>& values) {
    writer.begin_object();
    for (const auto& [key, value] : values) {
      writer.key(key);
      Codec<T>::write(writer, value);
    }
    writer.end_object();
  }
  static void read(Reader& reader, std::map<std::string, T>& out) {
    if (reader.peek() != Kind::kObject) reader.invalid_type("a map");
    out.clear();
    reader.begin_object();
    while (auto key = reader.next_key()) {
      std::string name(*key);
      Codec<T>::read(reader, out[std::move(name)]);
    }
    reader.end_object();
  }
};

}  // namespace quenlow::json
