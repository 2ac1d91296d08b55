// Reading the answers of the search services: element texts of HTML pages and typed members of
// JSON documents, where a member of another kind counts as missing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "support/html/document.h"
#include "support/json/value.h"

namespace quenlow::services::search {

// All text inside `element`, white space trimmed at both ends.
std::string element_text(const html::Element& element);

// The value of the attribute "href" as the page gives it, empty when there is none.
std::string href_of(const html::Element& element);

// The text of `value` when it is a JSON string, none for anything else (null included).
std::optional<std::string> as_text(const json::Value* value);

// The member `key` of `object` as text, empty when it is missing or not a string.
std::string member_text(const json::Value& object, std::string_view key);

// The value at `pointer` as text, none when it is missing or not a string.
std::optional<std::string> text_at(const json::Value& root, std::string_view pointer);

// `value` when it is a JSON integer from 0 up that fits 64 bits, else none.
std::optional<std::uint64_t> as_integer(const json::Value* value);

// The array at `pointer`, null when it is missing or not an array.
const json::Value* array_at(const json::Value& root, std::string_view pointer);

// The first `count` characters (Unicode scalar values) of `text`.
std::string first_chars(std::string_view text, std::size_t count);

}  // namespace quenlow::services::search
