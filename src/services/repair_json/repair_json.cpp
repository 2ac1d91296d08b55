/*
 * Tests text with a strict parser and, when it fails, tries to close what was left open.
 * complete_truncated_json scans once, remembers the open brackets and the last mark, appends the
 * missing end and has is_json_text judge the result. try_repair_json calls it on the whole text
 * and then on shorter cuts, so the attempt that loses least comes first. No state outlives a call.
 */
#include "services/repair_json/repair_json.h"

#include <nlohmann/json.hpp>
#include <vector>

#include "support/text/trim.h"
#include "support/text/utf8.h"

namespace quenlow::services::tools {
namespace {

// Validates without building a value; refuses to go deeper than the limit.
class DepthLimitedValidator {
 public:
  using Json = nlohmann::json;

  // Returning false from one of these parser callbacks stops the parse and makes sax_parse return
  // false. Scalars and keys always pass; only depth and syntax errors are refused.
  bool null() { return true; }
  bool boolean(bool) { return true; }
  bool number_integer(Json::number_integer_t) { return true; }
  bool number_unsigned(Json::number_unsigned_t) { return true; }
  bool number_float(Json::number_float_t, const Json::string_t&) { return true; }
  bool string(Json::string_t&) { return true; }
  bool binary(Json::binary_t&) { return true; }
  bool start_object(std::size_t) { return enter(); }
  bool key(Json::string_t&) { return true; }
  bool end_object() { return leave(); }
  bool start_array(std::size_t) { return enter(); }
  bool end_array() { return leave(); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) {
    return false;
  }

 private:
  // Objects and arrays count alike: the 127th open bracket passes, the 128th stops the parse.
  bool enter() { return ++depth_ <= kRepairMaxDepth; }
  // Gives the level back, so siblings do not add up: "[[],[]]" reaches depth 2, not 3.
  bool leave() {
    --depth_;
    return true;
  }

  std::size_t depth_ = 0;
};

// The last structural mark seen outside strings.
enum class Mark { kNone, kOpenObject, kOpenArray, kClose, kComma, kColon, kStringEnd, kValue };

// The character at `i` (its code point and byte length); an ill-formed byte is one character.
// Drops trailing commas and white space from `out`.
void drop_trailing_commas(std::string& out) {
  // Each pass removes either the trailing white space or one comma: "[1, , " becomes "[1, ,", "[1,
  // ", "[1," and then "[1".
  while (true) {
    const std::size_t trimmed = text::trim_end(out).size();
    if (trimmed < out.size()) {
      out.resize(trimmed);
    } else if (!out.empty() && out.back() == ',') {
      out.pop_back();
    } else {
      return;
    }
  }
}

}  // namespace

bool is_json_text(std::string_view text) {
  // The parser below would skip a byte-order mark; JSON text does not start with one.
  if (text.starts_with("\xEF\xBB\xBF")) return false;
  // The parser below takes a NUL byte for the end of its input; JSON text never holds one.
  if (text.find('\0') != std::string_view::npos) return false;
  DepthLimitedValidator validator;
  // The last two arguments require the whole input to be used up, so text after the value fails,
  // and treat comments as errors.
  return nlohmann::json::sax_parse(text, &validator, nlohmann::json::input_format_t::json, true,
                                   false);
}

std::optional<std::string> complete_truncated_json(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 16);
  bool in_string = false;
  bool escape = false;
  std::vector<char> closers;
  Mark last = Mark::kNone;
  for (std::size_t i = 0; i < text.size();) {
    const auto [code, size] = text::char_at(text, i);
    out.append(text, i, size);
    i += size;
    // The character after a backslash is copied unread, so \" does not end the string.
    if (escape) {
      escape = false;
    } else if (in_string) {
      if (code == '"') {
        in_string = false;
        last = Mark::kStringEnd;
      } else if (code == '\\') {
        escape = true;
      }
    } else if (code == '"') {
      // `last` keeps the mark from before the string until the string closes; the key test after
      // the loop depends on that.
      in_string = true;
    } else if (code == '{' || code == '[') {
      closers.push_back(code == '{' ? '}' : ']');
      last = code == '{' ? Mark::kOpenObject : Mark::kOpenArray;
    } else if (code == '}' || code == ']') {
      // A closer that does not match is copied but pops nothing, and the final check then turns
      // the text down.
      if (!closers.empty() && closers.back() == static_cast<char>(code)) {
        closers.pop_back();
        last = Mark::kClose;
      }
    } else if (code == ',') {
      last = Mark::kComma;
    } else if (code == ':') {
      last = Mark::kColon;
    } else if (!text::is_white_space(code)) {
      last = Mark::kValue;
    }
  }
  if (in_string) {
    out += '"';
    // A string cut off right after '{' or after a comma in an object is a key: {"na becomes {"na":
    // null}. In {"a":"x the last mark is the colon, so only the quote and the bracket are added.
    const bool in_key = !closers.empty() && closers.back() == '}' &&
                        (last == Mark::kOpenObject || last == Mark::kComma);
    if (in_key) out += ": null";
  } else if (last == Mark::kColon) {
    out += "null";
  } else if (last == Mark::kComma) {
    drop_trailing_commas(out);
  }
  // Innermost bracket first: {"a":[1, loses its comma and gets "]" and then "}".
  out.append(closers.rbegin(), closers.rend());
  if (!is_json_text(out)) return std::nullopt;
  return out;
}

std::optional<std::string> try_repair_json(std::string_view text) {
  if (text::trim(text).empty()) return "{}";
  if (is_json_text(text)) return std::string(text);
  if (auto completed = complete_truncated_json(text)) return std::move(*completed);

  // For text made only of backslashes the search gives npos, and npos + 1 wraps to 0, so the whole
  // length is counted. An odd run ends in half an escape, which would swallow the added quote.
  const std::size_t backslashes = text.size() - (text.find_last_not_of('\\') + 1);
  if (backslashes % 2 == 1) {
    if (auto completed = complete_truncated_json(text.substr(0, text.size() - backslashes))) {
      return std::move(*completed);
    }
  }

  std::size_t last_comma = std::string_view::npos;
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      if (c == '\\') {
        // Skips the escaped byte; this may step past the end, which the loop condition handles.
        ++i;
      } else if (c == '"') {
        in_string = false;
      }
    } else if (c == '"') {
      in_string = true;
    } else if (c == ',') {
      last_comma = i;
    }
  }
  // Drops the unfinished last member: {"a":1,"b" is cut to {"a":1 and closed as {"a":1}. A comma
  // at index 0 would leave nothing to complete.
  if (last_comma != std::string_view::npos && last_comma != 0) {
    if (auto completed = complete_truncated_json(text.substr(0, last_comma))) {
      return std::move(*completed);
    }
  }
  return std::nullopt;
}

std::string repair_json(std::string_view text) {
  return try_repair_json(text).value_or("{}");
}

}  // namespace quenlow::services::tools
