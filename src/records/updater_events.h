// The progress events of an update's download, which the hosts' updater sends and the page reads.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <variant>

#include "support/json/record.h"
#include "support/json/type_info.h"

namespace quenlow::records {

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

}  // namespace quenlow::records

namespace quenlow::json {

template <>
struct Describe<records::UpdaterFinished> {
  static constexpr TypeInfo kInfo{Shape::kRecord, "UpdaterFinished", nullptr, {}, {}, {}, {}};
};

// Written only: the host sends it and the page reads it.
template <>
struct Codec<records::UpdaterProgressEvent> {
  static void write(Writer& writer, const records::UpdaterProgressEvent& event) {
    using namespace records;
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
struct Describe<records::UpdaterProgressEvent> {
  static constexpr Alternative kAlternatives[] = {
      {"Started", &type_info<records::UpdaterStarted>()},
      {"Progress", &type_info<records::UpdaterProgressed>()},
      {"Finished", &type_info<records::UpdaterFinished>()},
  };
  static constexpr TypeInfo kInfo{Shape::kTagged, "UpdaterProgressEvent", nullptr, {},
                                  "event",        kAlternatives,          {}};
};

}  // namespace quenlow::json
