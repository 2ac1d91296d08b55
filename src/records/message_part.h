// The parts a stored message row holds in its `parts` column, a JSON array of objects tagged by
// "type": "text", "reasoning", "tool_use" and "image_url". Written with their keys in byte
// order; read back leniently, since rows come from earlier versions, imports and hands.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "records/chat_completion_message.h"
#include "support/json/codec.h"
#include "support/json/record.h"

namespace quenlow::records {

// {"text", "type": "text"}: the user's text as typed, or an answer's text.
struct StoredText {
  std::string text;
};

// {"reasoning", "type": "reasoning"}
struct StoredReasoning {
  std::string reasoning;
};

// {"arguments", "error", "name", "result", "tool_call_id", "type": "tool_use"}: one executed
// tool call of an assistant row.
struct StoredToolUse {
  std::string arguments;  // the argument text as the model sent it
  bool error = false;
  std::string name;
  std::string result;  // the first 2000 characters of the tool's result
  std::string tool_call_id;
};

// {"image_url": {"url"}, "type": "image_url"}: an image of a user row.
struct StoredImage {
  ImageUrl image_url;
};

using MessagePart = std::variant<StoredText, StoredReasoning, StoredToolUse, StoredImage>;
using MessageParts = std::vector<MessagePart>;

// The parts as the compact JSON array text of the `parts` column.
std::string parts_text(const MessageParts& parts);

// One stored part as the history and the token estimates read it: any member may be missing or
// of another type, and then reads as none.
struct StoredPartView {
  struct Url {
    std::optional<std::string> url;
    static constexpr auto json_record() {
      return json::record("Url", json::field("url", &Url::url, json::kLenient));
    }
  };

  std::optional<std::string> type;
  std::optional<std::string> text;
  std::optional<std::string> reasoning;
  std::optional<Url> image_url;

  bool has_type(std::string_view name) const { return type && *type == name; }

  static constexpr auto json_record() {
    return json::record("StoredPartView",
                        json::field("type", &StoredPartView::type, json::kLenient),
                        json::field("text", &StoredPartView::text, json::kLenient),
                        json::field("reasoning", &StoredPartView::reasoning, json::kLenient),
                        json::field("image_url", &StoredPartView::image_url, json::kLenient));
  }
};

// The parts of a stored `parts` text; a text that is no JSON array gives none, an element that
// is no object gives a part without members.
std::vector<StoredPartView> read_stored_parts(std::string_view parts);

}  // namespace quenlow::records

namespace quenlow::json {

// Written only; rows are read back through StoredPartView.
template <>
struct Codec<records::MessagePart> {
  static void write(Writer& writer, const records::MessagePart& part);
};

}  // namespace quenlow::json
