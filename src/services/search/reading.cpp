/*
 * Small readers that turn loosely typed answers into plain values for the searches. The JSON ones
 * look a value up, check its kind and report a mismatch as none, null or an empty string instead
 * of throwing. They build on as_text and the lookup helpers, so callers can chain them without
 * checking each step.
 */
#include "services/search/reading.h"

#include <nlohmann/json.hpp>

#include "support/json/lookup.h"
#include "support/text/trim.h"
#include "support/text/utf8.h"

namespace quenlow::services::search {

std::string element_text(const html::Element& element) {
  return std::string(text::trim(element.text()));
}

std::string href_of(const html::Element& element) {
  return std::string(element.attribute("href").value_or(""));
}

std::optional<std::string> as_text(const json::Value* value) {
  if (value == nullptr || !value->is_string()) return std::nullopt;
  return value->get<std::string>();
}

// Merges "missing", "not a string" and "empty"; use as_text where the difference matters.
std::string member_text(const json::Value& object, std::string_view key) {
  return as_text(json::find_member(object, key)).value_or("");
}

std::optional<std::string> text_at(const json::Value& root, std::string_view pointer) {
  return as_text(json::find_pointer(root, pointer));
}

std::optional<std::uint64_t> as_integer(const json::Value* value) {
  if (value == nullptr || !value->is_number_integer()) return std::nullopt;
  // Unsigned values are read as such first, since those above the int64_t maximum would not
  // survive the signed read below. A number written 3.0 is a float and was already turned away.
  if (value->is_number_unsigned()) return value->get<std::uint64_t>();
  const auto signed_value = value->get<std::int64_t>();
  if (signed_value < 0) return std::nullopt;
  return static_cast<std::uint64_t>(signed_value);
}

// The result points into `root` and is valid only as long as `root` lives unchanged.
const json::Value* array_at(const json::Value& root, std::string_view pointer) {
  const json::Value* found = json::find_pointer(root, pointer);
  return found != nullptr && found->is_array() ? found : nullptr;
}

// Counts characters, not bytes, so a multi-byte character is not split.
std::string first_chars(std::string_view text, std::size_t count) {
  return std::string(text::take_chars(text, count));
}

}  // namespace quenlow::services::search
