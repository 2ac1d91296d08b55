/*
 * Renders a JSON value as text by walking it recursively and appending to one output string.
 * Arrays and objects call back into the same walk for their members, so recursion goes as deep as
 * the value is nested. String values and object keys share one quoting routine, which decodes code
 * points and decides for each whether to escape it or write it back as UTF-8.
 */
#include "services/mcp/debug_value.h"

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "support/json/json.h"
#include "support/text/utf8.h"

namespace quenlow::services::mcp {
namespace {

// One code point from `text` at `at` (advanced past it); a byte that starts no valid sequence
// counts as itself, so a broken text still renders.
char32_t next_code_point(const std::string& text, std::size_t& at) {
  auto byte = static_cast<unsigned char>(text[at]);
  // The leading bits give the sequence length: 0xE5 shifted right by 4 is 0xE, hence 3 bytes. A
  // continuation byte such as 0x80 matches no case and gives 0.
  std::size_t length = byte < 0x80           ? 1
                       : (byte >> 5) == 0x6  ? 2
                       : (byte >> 4) == 0xE  ? 3
                       : (byte >> 3) == 0x1E ? 4
                                             : 0;
  // Also catches a sequence cut off by the end of the text. One byte is consumed even here, so the
  // caller's loop moves forward on each call.
  if (length == 0 || at + length > text.size()) {
    ++at;
    return byte;
  }
  // The shifted mask strips the length bits, and each further byte adds six. For C3 A9 the length
  // is 2 and the mask 0x1F, leaving 3; 3 shifted left by 6 is 0xC0, and adding 0x29 gives 0xE9.
  char32_t code = length == 1 ? byte : byte & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) {
    code = (code << 6) | (static_cast<unsigned char>(text[at + i]) & 0x3F);
  }
  at += length;
  return code;
}

// Controls and the invisible format characters have no printed form.
bool is_printable(char32_t c) {
  if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return false;
  if (c == 0xAD || (c >= 0x200B && c <= 0x200F) || (c >= 0x2028 && c <= 0x202E)) return false;
  if ((c >= 0x2060 && c <= 0x2064) || c == 0xFEFF) return false;
  return true;
}

void render_quoted(std::string& out, const std::string& text) {
  out += '"';
  for (std::size_t at = 0; at < text.size();) {
    char32_t c = next_code_point(text, at);
    switch (c) {
      case '\t':
        out += "\\t";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\n':
        out += "\\n";
        break;
      case U'\0':
        out += "\\0";
        break;
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      default:
        if (is_printable(c)) {
          text::append_utf8(out, c);
        } else {
          out += fmt::format("\\u{{{:x}}}", static_cast<std::uint32_t>(c));
        }
    }
  }
  out += '"';
}

void render(std::string& out, const json::Value& value) {
  switch (value.type()) {
    case json::Value::value_t::null:
    case json::Value::value_t::discarded:
      out += "Null";
      return;
    case json::Value::value_t::boolean:
      out += value.get<bool>() ? "Bool(true)" : "Bool(false)";
      return;
    case json::Value::value_t::number_integer:
    case json::Value::value_t::number_unsigned:
    case json::Value::value_t::number_float:
      // The digits come from the JSON writer, so integers and floats look as they would in JSON
      // text.
      out += "Number(" + json::dump(value) + ")";
      return;
    case json::Value::value_t::string:
      out += "String(";
      render_quoted(out, value.get_ref<const std::string&>());
      out += ")";
      return;
    case json::Value::value_t::array: {
      out += "Array [";
      bool first = true;
      for (const auto& element : value) {
        if (!first) out += ", ";
        first = false;
        render(out, element);
      }
      out += "]";
      return;
    }
    case json::Value::value_t::object: {
      out += "Object {";
      bool first = true;
      for (const auto& [key, member] : value.items()) {
        if (!first) out += ", ";
        first = false;
        // Keys are quoted but not wrapped in String(..): {"a":[1,null]} renders as Object {"a":
        // Array [Number(1), Null]}.
        render_quoted(out, key);
        out += ": ";
        render(out, member);
      }
      out += "}";
      return;
    }
    case json::Value::value_t::binary:
      out += "Null";
      return;
  }
}

}  // namespace

std::string debug_render(const json::Value& value) {
  std::string out;
  render(out, value);
  return out;
}

}  // namespace quenlow::services::mcp
