// A pull reader of one JSON value, over text or over an already-parsed value.
// The record layer and the codecs read through it, so both sources give the same errors.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "support/json/error.h"
#include "support/json/value.h"

namespace quenlow::json {

enum class Kind : std::uint8_t {
  kNull,
  kBool,
  kUnsigned,
  kSigned,
  kFloat,
  kString,
  kArray,
  kObject
};

// A number token: non-negative integers are unsigned, negative ones signed, the rest float.
struct Number {
  Kind kind = Kind::kUnsigned;
  std::uint64_t u = 0;
  std::int64_t i = 0;
  double f = 0;
};

// Reading calls follow the shape of the value: peek() names the next value's kind, then exactly
// one read_/begin_ call or skip() consumes it. Every failure throws json::Error.
class Reader {
 public:
  virtual ~Reader() = default;

  // The kind of the next value, without consuming it.
  virtual Kind peek() = 0;
  virtual void read_null() = 0;
  virtual bool read_bool() = 0;
  virtual Number read_number() = 0;
  virtual std::string read_string() = 0;

  virtual void begin_array() = 0;
  // True when another element follows; false at the end (then call end_array()).
  virtual bool next_element() = 0;
  virtual void end_array() = 0;

  virtual void begin_object() = 0;
  // The next member's key, valid until the next call; none at the end (then call end_object()).
  virtual std::optional<std::string_view> next_key() = 0;
  virtual void end_object() = 0;

  // Consumes the next value whatever it is (still checked for being valid JSON).
  virtual void skip() = 0;
  // Consumes the next value as a generic value.
  virtual Value read_value() = 0;

  // Fails at the current place with `message`.
  [[noreturn]] void fail(const std::string& message) { throw error_here(message); }

  // Fails with "invalid type: {what the next value is}, expected {expected}".
  [[noreturn]] void invalid_type(std::string_view expected);
  // Fails with "invalid value: {unexpected}, expected {expected}" for a number already read.
  [[noreturn]] void invalid_value(const Number& number, std::string_view expected);

 protected:
  // The error for `message` at the current place.
  virtual Error error_here(const std::string& message) const = 0;
};

// How an unexpected value is named in error texts: "integer `-1`", "string \"a\"", "null"…
std::string describe_number(const Number& number);
std::string describe_string(std::string_view text);

}  // namespace quenlow::json
