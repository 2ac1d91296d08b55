/*
 * Builds the error texts for values of the wrong type or out of range. The describe functions
 * render the offending value, and the two Reader methods add what was expected and pass the
 * message to fail.
 */
#include "support/json/reader.h"

#include <charconv>

#include "support/json/number_format.h"

namespace quenlow::json {

std::string describe_number(const Number& number) {
  switch (number.kind) {
    case Kind::kUnsigned:
      return "integer `" + std::to_string(number.u) + "`";
    case Kind::kSigned:
      return "integer `" + std::to_string(number.i) + "`";
    default:
      // The ".0" from format_f64 keeps a float 1.0 distinguishable from the integer 1.
      return "floating point `" + format_f64(number.f) + "`";
  }
}

// Quoted the way error texts quote strings: escapes for quotes, backslashes and controls.
std::string describe_string(std::string_view text) {
  std::string out = "string \"";
  for (char ch : text) {
    // Where char is signed, UTF-8 bytes from 0x80 up would be negative and pass the `< 0x20` test
    // below, so they would be escaped as controls.
    const auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\0':
        out += "\\0";
        break;
      default:
        if (c < 0x20 || c == 0x7f) {
          char buffer[8];
          auto end = std::to_chars(buffer, buffer + sizeof buffer, c, 16).ptr;
          out += "\\u{";
          out.append(buffer, end);
          out += '}';
        } else {
          out += ch;
        }
    }
  }
  out += '"';
  return out;
}

// Call this before the value is consumed: it peeks at the kind, then reads a scalar to quote it.
// Arrays and objects are named without being entered.
void Reader::invalid_type(std::string_view expected) {
  std::string unexpected;
  switch (peek()) {
    case Kind::kNull:
      read_null();
      unexpected = "null";
      break;
    case Kind::kBool:
      unexpected = read_bool() ? "boolean `true`" : "boolean `false`";
      break;
    case Kind::kUnsigned:
    case Kind::kSigned:
    case Kind::kFloat:
      unexpected = describe_number(read_number());
      break;
    case Kind::kString:
      unexpected = describe_string(read_string());
      break;
    case Kind::kArray:
      unexpected = "sequence";
      break;
    case Kind::kObject:
      unexpected = "map";
      break;
  }
  fail("invalid type: " + unexpected + ", expected " + std::string(expected));
}

// Takes the number because the caller has already read it: 300 for a u8 gives "invalid value:
// integer `300`, expected u8".
void Reader::invalid_value(const Number& number, std::string_view expected) {
  fail("invalid value: " + describe_number(number) + ", expected " + std::string(expected));
}

}  // namespace quenlow::json
