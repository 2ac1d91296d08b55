#include "commands/chat_parts.h"

#include <nlohmann/json.hpp>

#include "support/json/json.h"
#include "support/json/lookup.h"

namespace quenlow::commands::chat {
namespace {

bool is_image_part(const json::Value& part) {
  const std::string* type = json::find_string(part, "type");
  return type && *type == "image_url";
}

}  // namespace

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
  const std::string* content = json::find_string(*plan, "content");
  if (!content) return std::nullopt;
  return *content;
}

std::uint64_t image_part_count(std::string_view parts) {
  const std::optional<json::Value> value = try_parse_json(parts);
  if (!value || !value->is_array()) return 0;
  std::uint64_t count = 0;
  for (const json::Value& part : *value) count += is_image_part(part) ? 1 : 0;
  return count;
}

PartsText parts_text(std::string_view parts) {
  PartsText out;
  const std::optional<json::Value> value = try_parse_json(parts);
  if (!value || !value->is_array()) return out;
  for (const json::Value& part : *value) {
    if (const std::string* text = json::find_string(part, "text")) out.text += *text;
    if (is_image_part(part)) out.has_image = true;
  }
  return out;
}

}  // namespace quenlow::commands::chat
