// The events of the shell, the windows, terminals, knowledge and reflection, each a record with
// its event name.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/json/record.h"
#include "support/json/type_info.h"

namespace quenlow::records {

// The account session holds renewed tokens; keys in byte order.
struct AuthRefreshedEvent {
  static constexpr std::string_view kEvent = "auth:refreshed";

  std::string refresh_token;
  std::string token;

  static constexpr auto json_record() {
    return json::record("AuthRefreshedEvent",
                        json::field("refreshToken", &AuthRefreshedEvent::refresh_token),
                        json::field("token", &AuthRefreshedEvent::token));
  }
};

// The artifact viewer switches to the file.
struct ArtifactOpenEvent {
  static constexpr std::string_view kEvent = "artifact:open";

  std::string file_path;

  static constexpr auto json_record() {
    return json::record("ArtifactOpenEvent",
                        json::field("filePath", &ArtifactOpenEvent::file_path));
  }
};

// The Markdown editor opens the held target again.
struct MdEditorOpenEvent {
  static constexpr std::string_view kEvent = "md-editor:open";

  std::string path;

  static constexpr auto json_record() {
    return json::record("MdEditorOpenEvent", json::field("path", &MdEditorOpenEvent::path));
  }
};

// Terminal output: the Base64 text of the bytes read.
struct PtyOutputEvent {
  static constexpr std::string_view kEvent = "pty:output";

  std::string id;
  std::string data;

  static constexpr auto json_record() {
    return json::record("PtyOutputEvent", json::field("id", &PtyOutputEvent::id),
                        json::field("data", &PtyOutputEvent::data));
  }
};

// The terminal's shell ended; `code` none when unknown.
struct PtyExitEvent {
  static constexpr std::string_view kEvent = "pty:exit";

  std::string id;
  std::optional<std::uint32_t> code;

  static constexpr auto json_record() {
    return json::record("PtyExitEvent", json::field("id", &PtyExitEvent::id),
                        json::field("code", &PtyExitEvent::code));
  }
};

// A knowledge generation's progress; keys in byte order.
struct KnowledgeProgress {
  static constexpr std::string_view kEvent = "knowledge:progress";

  bool done = false;
  std::string message;
  std::uint32_t percent;
  std::string phase;

  static constexpr auto json_record() {
    return json::record("KnowledgeProgress", json::field("done", &KnowledgeProgress::done),
                        json::field("message", &KnowledgeProgress::message),
                        json::field("percent", &KnowledgeProgress::percent),
                        json::field("phase", &KnowledgeProgress::phase));
  }
};

// A reflection run's progress; keys in byte order.
struct ReflectionProgressEvent {
  static constexpr std::string_view kEvent = "reflection:progress";

  std::string message;
  std::string status;

  static constexpr auto json_record() {
    return json::record("ReflectionProgressEvent",
                        json::field("message", &ReflectionProgressEvent::message),
                        json::field("status", &ReflectionProgressEvent::status));
  }
};

// The access token could not be renewed (the server refused the refresh token); the payload is
// null.
struct AuthRefreshFailedEvent {
  static constexpr std::string_view kEvent = "auth:refresh_failed";
};

// The links a later start or the desktop handed over; the payload is the list of links.
struct DeepLinkNewUrlEvent {
  static constexpr std::string_view kEvent = "deep-link://new-url";

  std::vector<std::string> urls;
};

}  // namespace quenlow::records

namespace quenlow::json {

template <>
struct Codec<records::AuthRefreshFailedEvent> {
  static void write(Writer& writer, const records::AuthRefreshFailedEvent&) { writer.null(); }
  static void read(Reader& reader, records::AuthRefreshFailedEvent&) {
    if (reader.peek() != Kind::kNull) reader.invalid_type("null");
    reader.read_null();
  }
};

template <>
struct Describe<records::AuthRefreshFailedEvent> {
  static constexpr TypeInfo kInfo = kNullInfo;
};

template <>
struct Codec<records::DeepLinkNewUrlEvent> {
  static void write(Writer& writer, const records::DeepLinkNewUrlEvent& event) {
    Codec<std::vector<std::string>>::write(writer, event.urls);
  }
  static void read(Reader& reader, records::DeepLinkNewUrlEvent& event) {
    Codec<std::vector<std::string>>::read(reader, event.urls);
  }
};

template <>
struct Describe<records::DeepLinkNewUrlEvent> {
  static constexpr TypeInfo kInfo = type_info<std::vector<std::string>>();
};

}  // namespace quenlow::json
