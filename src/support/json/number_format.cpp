/*
 * Writes floats as shortest round-trip text. append_shortest has std::to_chars choose the digits,
 * reduces them to an integer digit string and a power of ten, and passes both to append_pretty,
 * which only places the point or exponent.
 */
#include "support/json/number_format.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace quenlow::json {
namespace {

// Lays out the decimal digits `digits` (no leading zeros) times 10^exponent10 the way
// ryu's pretty printer does: plain notation for decimal points at positions -5..16,
// scientific beyond.
void append_pretty(std::string& out, bool negative, std::string_view digits, int exponent10) {
  if (negative) out += '-';
  const int length = static_cast<int>(digits.size());
  const int point = length + exponent10;  // position of the decimal point
  // Whole numbers: 1e15 has point 16 and is written out with its zeros and ".0", while 1e16 has
  // point 17 and becomes "1e16".
  if (exponent10 >= 0 && point <= 16) {
    out.append(digits);
    out.append(static_cast<std::size_t>(exponent10), '0');
    out += ".0";
  } else if (point > 0 && point <= 16) {
    out.append(digits.substr(0, static_cast<std::size_t>(point)));
    out += '.';
    out.append(digits.substr(static_cast<std::size_t>(point)));
  } else if (point > -5 && point <= 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-point), '0');
    out.append(digits);
  } else {
    out += digits[0];
    if (length > 1) {
      out += '.';
      out.append(digits.substr(1));
    }
    out += 'e';
    out += std::to_string(point - 1);
  }
}

// Splits std::to_chars' shortest scientific form ("d.ddde±XX") into digits and exponent.
template <typename Float>
void append_shortest(std::string& out, Float value) {
  // Must come first: infinities and NaN have no exponent part to split, and JSON has no number for
  // them.
  if (!std::isfinite(value)) {
    out += "null";
    return;
  }
  if (value == 0) {
    out += std::signbit(value) ? "-0.0" : "0.0";
    return;
  }
  char buffer[64];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
  std::string_view text(buffer, static_cast<std::size_t>(result.ptr - buffer));
  bool negative = false;
  if (text.front() == '-') {
    negative = true;
    text.remove_prefix(1);
  }
  const auto e = text.find('e');
  std::string digits;
  for (char c : text.substr(0, e)) {
    if (c != '.') digits += c;
  }
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  const int exponent = std::atoi(std::string(text.substr(e + 1)).c_str());
  // The exponent counts from the first digit, so it is shifted to the last: 123.45 arrives as
  // "1.2345e+02", giving digits "12345" and 2 - 5 + 1 = -2.
  append_pretty(out, negative, digits, exponent - static_cast<int>(digits.size()) + 1);
}

}  // namespace

void append_f64(std::string& out, double value) {
  append_shortest(out, value);
}

// Stays in float throughout; widened to double, 0.1f would print as 0.10000000149011612.
void append_f32(std::string& out, float value) {
  append_shortest(out, value);
}

std::string format_f64(double value) {
  std::string out;
  append_f64(out, value);
  return out;
}

}  // namespace quenlow::json
