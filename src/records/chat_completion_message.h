// One message of a chat-completion request: the conversation the agent loop keeps and sends to
// the inference endpoint, serialised once when the request body is built. Keys are declared in
// byte order, so a written message reads like a generic value.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "support/json/codec.h"
#include "support/json/record.h"

namespace quenlow::records {

struct ImageUrl {
  std::string url;  // the image data as the front end sent it (a data URL)

  static constexpr auto json_record() {
    return json::record("ImageUrl", json::field("url", &ImageUrl::url));
  }
};

// {"type": "text", "text": ...}
struct TextPart {
  std::string text;
};

// {"type": "image_url", "image_url": {"url": ...}}
struct ImagePart {
  ImageUrl image_url;
};

// One element of a user message's content array.
using ContentPart = std::variant<TextPart, ImagePart>;

// A message's content: a text, or (user messages with images) an array of parts.
using MessageContent = std::variant<std::string, std::vector<ContentPart>>;

struct ToolCallFunction {
  std::string arguments;  // the argument text as the model sent it (repaired when needed)
  std::string name;

  static constexpr auto json_record() {
    return json::record("ToolCallFunction", json::field("arguments", &ToolCallFunction::arguments),
                        json::field("name", &ToolCallFunction::name));
  }
};

struct ToolCall {
  ToolCallFunction function;
  std::string id;
  std::string type = "function";

  static constexpr auto json_record() {
    return json::record("ToolCall", json::field("function", &ToolCall::function),
                        json::field("id", &ToolCall::id), json::field("type", &ToolCall::type));
  }
};

struct ChatCompletionMessage {
  MessageContent content;
  std::optional<std::string> reasoning_content;     // assistant messages, only when not empty
  std::string role;                                 // "system", "user", "assistant" or "tool"
  std::optional<std::string> tool_call_id;          // "tool" messages
  std::optional<std::vector<ToolCall>> tool_calls;  // assistant messages that call tools

  static constexpr auto json_record() {
    return json::record(
        "ChatCompletionMessage", json::field("content", &ChatCompletionMessage::content),
        json::field("reasoning_content", &ChatCompletionMessage::reasoning_content,
                    json::kSkipIfNone),
        json::field("role", &ChatCompletionMessage::role),
        json::field("tool_call_id", &ChatCompletionMessage::tool_call_id, json::kSkipIfNone),
        json::field("tool_calls", &ChatCompletionMessage::tool_calls, json::kSkipIfNone));
  }
};

// The list of request messages in order; the first is always the system message.
using Conversation = std::vector<ChatCompletionMessage>;

// {"content": text, "role": "system"}
ChatCompletionMessage system_message(std::string text);
// {"content": text, "role": "user"}
ChatCompletionMessage user_message(std::string text);
// {"content": content, "role": "assistant"} plus "reasoning_content" when it is not empty.
ChatCompletionMessage assistant_message(std::string content, std::string reasoning);
// {"content": content, "role": "tool", "tool_call_id": id}
ChatCompletionMessage tool_result_message(std::string tool_call_id, std::string content);

// The content when it is a text; null for a list of parts.
const std::string* content_text(const ChatCompletionMessage& message);

}  // namespace quenlow::records

namespace quenlow::json {

template <>
struct Codec<records::ContentPart> {
  static void write(Writer& writer, const records::ContentPart& part) {
    writer.begin_object();
    if (const auto* text = std::get_if<records::TextPart>(&part)) {
      writer.key("text");
      writer.string(text->text);
      writer.key("type");
      writer.string("text");
    } else {
      writer.key("image_url");
      Codec<records::ImageUrl>::write(writer, std::get<records::ImagePart>(part).image_url);
      writer.key("type");
      writer.string("image_url");
    }
    writer.end_object();
  }

  static void read(Reader& reader, records::ContentPart& out) {
    if (reader.peek() != Kind::kObject) reader.invalid_type("internally tagged enum ContentPart");
    std::optional<std::string> type;
    std::optional<std::string> text;
    std::optional<records::ImageUrl> image_url;
    reader.begin_object();
    while (const auto key = reader.next_key()) {
      if (*key == "type") {
        read_once(reader, "type", type);
      } else if (*key == "text") {
        read_once(reader, "text", text);
      } else if (*key == "image_url") {
        read_once(reader, "image_url", image_url);
      } else {
        reader.skip();
      }
    }
    reader.end_object();
    if (!type) reader.fail("missing field `type`");
    if (*type == "text") {
      if (!text) reader.fail("missing field `text`");
      out = records::TextPart{std::move(*text)};
    } else if (*type == "image_url") {
      if (!image_url) reader.fail("missing field `image_url`");
      out = records::ImagePart{std::move(*image_url)};
    } else {
      reader.fail("unknown variant `" + *type + "`, expected `text` or `image_url`");
    }
  }

 private:
  template <typename T>
  static void read_once(Reader& reader, std::string_view key, std::optional<T>& slot) {
    if (slot) reader.fail("duplicate field `" + std::string(key) + "`");
    Codec<T>::read(reader, slot.emplace());
  }
};

template <>
struct Codec<records::MessageContent> {
  static void write(Writer& writer, const records::MessageContent& content) {
    if (const auto* text = std::get_if<std::string>(&content)) {
      writer.string(*text);
    } else {
      Codec<std::vector<records::ContentPart>>::write(
          writer, std::get<std::vector<records::ContentPart>>(content));
    }
  }

  static void read(Reader& reader, records::MessageContent& out) {
    switch (reader.peek()) {
      case Kind::kString:
        out = reader.read_string();
        return;
      case Kind::kArray:
        Codec<std::vector<records::ContentPart>>::read(
            reader, out.emplace<std::vector<records::ContentPart>>());
        return;
      default:
        reader.invalid_type("a string or a sequence of content parts");
    }
  }
};

}  // namespace quenlow::json
