/*
 * Writes each message part as a JSON object tagged with its kind, and reads stored parts back
 * leniently.
 */
#include "records/message_part.h"

#include <exception>

#include "support/json/io.h"

namespace quenlow::records {

std::string parts_text(const MessageParts& parts) {
  return json::write(parts);
}

std::vector<StoredPartView> read_stored_parts(std::string_view parts) {
  try {
    return json::read_lenient<std::vector<StoredPartView>>(parts);
  } catch (const std::exception&) {
    // One failure empties the whole result, even if earlier parts were readable, so a caller
    // cannot tell unreadable text from an empty list.
    return {};
  }
}

}  // namespace quenlow::records

namespace quenlow::json {
namespace {

void write_tag(Writer& writer, std::string_view type) {
  writer.key("type");
  writer.string(type);
}

}  // namespace

// Within each kind the keys go out in alphabetical order, which puts `type` last; a new member
// belongs in its sorted place. A text part holding "hi" becomes `{"text":"hi","type":"text"}`.
void Codec<records::MessagePart>::write(Writer& writer, const records::MessagePart& part) {
  writer.begin_object();
  if (const auto* text = std::get_if<records::StoredText>(&part)) {
    writer.key("text");
    writer.string(text->text);
    write_tag(writer, "text");
  } else if (const auto* reasoning = std::get_if<records::StoredReasoning>(&part)) {
    writer.key("reasoning");
    writer.string(reasoning->reasoning);
    write_tag(writer, "reasoning");
  } else if (const auto* tool_use = std::get_if<records::StoredToolUse>(&part)) {
    writer.key("arguments");
    writer.string(tool_use->arguments);
    writer.key("error");
    writer.boolean(tool_use->error);
    writer.key("name");
    writer.string(tool_use->name);
    writer.key("result");
    writer.string(tool_use->result);
    writer.key("tool_call_id");
    writer.string(tool_use->tool_call_id);
    write_tag(writer, "tool_use");
  } else {
    // Takes whatever the branches above did not match. std::get throws std::bad_variant_access for
    // anything but a StoredImage, so a further kind of part needs its own branch.
    writer.key("image_url");
    Codec<records::ImageUrl>::write(writer, std::get<records::StoredImage>(part).image_url);
    write_tag(writer, "image_url");
  }
  writer.end_object();
}

}  // namespace quenlow::json
