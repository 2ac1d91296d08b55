// The updater's answer: the newer version a check finds. The updater commands
// (updater_commands.h) answer with it and report a download as records::UpdaterProgressEvent.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "support/json/record.h"
#include "support/json/value.h"

namespace quenlow::host::plugins {

// The answer of "plugin:updater|check" when a newer version exists.
struct UpdateInfo {
  std::string version;
  std::string current_version;
  std::string date;
  std::string body;      // the release notes, may be empty
  json::Value raw_json;  // the update manifest as fetched
  // Why this program cannot install it (no key, not an installed copy, a folder it cannot
  // write); left out when it can.
  std::optional<std::string> install_blocked;
  static constexpr auto json_record() {
    return json::record(
        "UpdateInfo", json::field("version", &UpdateInfo::version),
        json::field("currentVersion", &UpdateInfo::current_version),
        json::field("date", &UpdateInfo::date), json::field("body", &UpdateInfo::body),
        json::field("rawJson", &UpdateInfo::raw_json),
        json::field("installBlocked", &UpdateInfo::install_blocked, json::kSkipIfNone));
  }
};

}  // namespace quenlow::host::plugins
