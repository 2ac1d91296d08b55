// Reading the stored `parts` of a message (the JSON text of an array of part objects) and a
// chat's stored plan for the commands that look inside them. Malformed texts never fail: they read
// as no parts. Pure.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "support/json/value.h"

namespace quenlow::commands::chat {

// The value of `text` read as one JSON document (white space around it allowed); none when it
// is not well-formed.
std::optional<json::Value> try_parse_json(std::string_view text);

// The text of a stored plan, the string "content" of the object in `plan_json`; none when it
// holds no such object.
std::optional<std::string> stored_plan_text(std::string_view plan_json);

// The elements of `parts` that are objects whose "type" is exactly "image_url".
std::uint64_t image_part_count(std::string_view parts);

// What `parts` says for a reader: the "text" members that are strings, joined without a
// separator, and whether any part is an image.
struct PartsText {
  std::string text;
  bool has_image = false;
};
PartsText parts_text(std::string_view parts);

}  // namespace quenlow::commands::chat
