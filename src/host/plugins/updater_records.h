// The updater's records: the newer version a check finds, and the progress events of a download.
// The updater commands (updater_commands.h) answer and report with them.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "support/json/record.h"
#include "support/json/type_info.h"
#include "support/json/value.h"

namespace quenlow::host::plugins {

// The answer of "plugin:updater|check" when a newer version exists.
struct UpdateInfo {
  std::string version;
  std::string current_version;
  std::string date;
  std::string body;      // the release notes, may be empty
  json::Value raw_json;  // the update manifest as fetched
  static constexpr auto json_record() {
    return json::record("UpdateInfo", json::field("version", &UpdateInfo::version),
                        json::field("currentVersion", &UpdateInfo::current_version),
                        json::field("date", &UpdateInfo::date),
                        json::field("body", &UpdateInfo::body),
                        json::field("rawJson", &UpdateInfo::raw_json));
  }
};

struct UpdaterStartedData {
  std::optional<std::uint64_t> content_length;  // left out when the size is not known
  static constexpr auto json_record() {
    return json::record(
        "UpdaterStartedData",
        json::field("contentLength", &UpdaterStartedData::content_length, json::kSkipIfNone));
  }
};

// The download began.
struct UpdaterStarted {
  UpdaterStartedData data;
  static constexpr auto json_record() {
    return json::record("UpdaterStarted", json::field("data", &UpdaterStarted::data));
  }
};

struct UpdaterChunk {
  std::uint64_t chunk_length = 0;
  static constexpr auto json_record() {
    return json::record("UpdaterChunk", json::field("chunkLength", &UpdaterChunk::chunk_length));
  }
};

// Another `chunk_length` bytes arrived.
struct UpdaterProgressed {
  UpdaterChunk data;
  static constexpr auto json_record() {
    return json::record("UpdaterProgressed", json::field("data", &UpdaterProgressed::data));
  }
};

// The download is complete.
struct UpdaterFinished {};

// One "updater://progress" event: {"event":"Started","data":{"contentLength"?}},
// {"event":"Progress","data":{"chunkLength"}} or {"event":"Finished"}.
struct UpdaterProgressEvent {
  static constexpr std::string_view kEvent = "updater://progress";

  std::variant<UpdaterStarted, UpdaterProgressed, UpdaterFinished> progress;
};

}  // namespace quenlow::host::plugins

namespace quenlow::json {

template <>
struct Describe<host::plugins::UpdaterFinished> {
  static constexpr TypeInfo kInfo{Shape::kRecord, "UpdaterFinished", nullptr, {}, {}, {}, {}};
};

// Written only: the host sends it and the page reads it.
template <>
struct Codec<host::plugins::UpdaterProgressEvent> {
  static void write(Writer& writer, const host::plugins::UpdaterProgressEvent& event) {
    using namespace host::plugins;
    writer.begin_object();
    writer.key("event");
    if (const auto* started = std::get_if<UpdaterStarted>(&event.progress)) {
      writer.string("Started");
      writer.key("data");
      Codec<UpdaterStartedData>::write(writer, started->data);
    } else if (const auto* progressed = std::get_if<UpdaterProgressed>(&event.progress)) {
      writer.string("Progress");
      writer.key("data");
      Codec<UpdaterChunk>::write(writer, progressed->data);
    } else {
      writer.string("Finished");
    }
    writer.end_object();
  }
};

template <>
struct Describe<host::plugins::UpdaterProgressEvent> {
  static constexpr Alternative kAlternatives[] = {
      {"Started", &type_info<host::plugins::UpdaterStarted>()},
      {"Progress", &type_info<host::plugins::UpdaterProgressed>()},
      {"Finished", &type_info<host::plugins::UpdaterFinished>()},
  };
  static constexpr TypeInfo kInfo{Shape::kTagged, "UpdaterProgressEvent", nullptr, {},
                                  "event",        kAlternatives,          {}};
};

}  // namespace quenlow::json
