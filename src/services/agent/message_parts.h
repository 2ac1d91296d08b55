// The parts a stored message row holds: {"type": "text"}, {"type": "reasoning"},
// {"type": "tool_use"} and {"type": "image_url"} objects, keys in byte order.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "support/json/value.h"

namespace quenlow::services::agent {

using MessageParts = std::vector<json::Value>;

// {"text": text, "type": "text"}
json::Value text_part(std::string_view text);
// {"reasoning": reasoning, "type": "reasoning"}
json::Value reasoning_part(std::string_view reasoning);
// {"image_url": {"url": url}, "type": "image_url"}; also a user message's image content part.
json::Value image_url_part(std::string_view url);

// The parts as the compact JSON array text of the `parts` column.
std::string parts_text(const MessageParts& parts);

}  // namespace quenlow::services::agent
