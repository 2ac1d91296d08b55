/*
 * Builds the JSON objects of message parts and writes a list of them out as one array text.
 */
#include "services/agent/message_parts.h"

#include <nlohmann/json.hpp>

#include "support/json/json.h"

namespace quenlow::services::agent {

json::Value text_part(std::string_view text) {
  return json::Value{{"text", text}, {"type", "text"}};
}

json::Value reasoning_part(std::string_view reasoning) {
  return json::Value{{"reasoning", reasoning}, {"type", "reasoning"}};
}

json::Value image_url_part(std::string_view url) {
  // The inner double braces make a one-key object; single braces would give the array ["url",
  // url].
  return json::Value{{"image_url", {{"url", url}}}, {"type", "image_url"}};
}

std::string parts_text(const MessageParts& parts) {
  std::string out;
  json::Writer writer(out);
  writer.begin_array();
  // An empty list gives "[]".
  for (const json::Value& part : parts) writer.value(part);
  writer.end_array();
  return out;
}

}  // namespace quenlow::services::agent
