// Writes JSON text token by token, in the compact or the indented form.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "support/json/value.h"

namespace quenlow::json {

// Appends JSON to a string. Strings are written as UTF-8 with only the quotation mark, the
// backslash and U+0000–U+001F escaped; invalid UTF-8 is written as U+FFFD. Writing never fails.
// The caller keeps the token order valid (a key before each member value).
class Writer {
 public:
  explicit Writer(std::string& out, Style style = Style::kCompact) : out_(out), style_(style) {}

  void null();
  void boolean(bool value);
  void integer(std::int64_t value);
  void unsigned_integer(std::uint64_t value);
  void number(double value);     // shortest round-trip form, null when not finite
  void number_f32(float value);  // the 32-bit float's own shortest form
  void string(std::string_view text);
  // As string, for text that must be UTF-8: false when it is not (what it wrote then stands, and
  // the caller gives the text up).
  bool string_if_utf8(std::string_view text);
  void begin_object();
  void key(std::string_view name);
  void end_object();
  void begin_array();
  void end_array();
  // A generic value; its object members come out in byte order of the keys.
  void value(const Value& value);
  // Already-written JSON text, placed as one value.
  void raw(std::string_view json_text);

 private:
  void before_value();
  void open(char bracket);
  void close(char bracket);
  void newline_and_indent(std::size_t depth);

  std::string& out_;
  Style style_;
  std::vector<bool> has_members_;  // one entry per open container
  bool after_key_ = false;
};

// Appends `text` as a JSON string (quotes included).
void append_string(std::string& out, std::string_view text);
// As append_string, for text already known to be well-formed UTF-8 (not checked again).
void append_valid_string(std::string& out, std::string_view utf8);
// As append_string, for text that must be UTF-8, checked as it is escaped: false when it is not
// (`out` then holds part of it).
bool append_string_if_utf8(std::string& out, std::string_view text);

}  // namespace quenlow::json
