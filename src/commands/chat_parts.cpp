/*
 * Reads the stored JSON of messages and plans, with a parse failure turned into an absent value.
 * The image count and the reader's text go through the same parts reader, so both see the same
 * elements.
 */
#include "commands/chat_parts.h"

#include <nlohmann/json.hpp>

#include "records/message_part.h"
#include "support/json/json.h"
#include "support/json/lookup.h"

namespace quenlow::commands::chat {

std::optional<json::Value> try_parse_json(std::string_view text) {
  try {
    return json::parse(text);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

std::optional<std::string> stored_plan_text(std::string_view plan_json) {
  const std::optional<json::Value> plan = try_parse_json(plan_json);
  if (!plan) return std::nullopt;
  // Points into `plan`, a local, so the text has to be copied out before returning.
  const std::string* content = json::find_string(*plan, "content");
  if (!content) return std::nullopt;
  return *content;
}

std::uint64_t image_part_count(std::string_view parts) {
  std::uint64_t count = 0;
  for (const auto& part : records::read_stored_parts(parts)) {
    count += part.has_type("image_url") ? 1 : 0;
  }
  return count;
}

PartsText parts_text(std::string_view parts) {
  PartsText out;
  for (const auto& part : records::read_stored_parts(parts)) {
    if (part.text) out.text += *part.text;
    if (part.has_type("image_url")) out.has_image = true;
  }
  return out;
}

}  // namespace quenlow::commands::chat
