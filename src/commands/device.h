// get_device_info: which machine the program runs on, for the account server's device records.
#pragma once

#include <optional>
#include <span>
#include <string>

#include "core/command_spec.h"
#include "support/json/record.h"

namespace quenlow::commands::device {

// The answer, with camelCase keys in this order; only os_version can be null.
struct DeviceInfo {
  std::string machine_id;
  std::string hostname;
  std::string os;
  std::optional<std::string> os_version;
  std::string arch;
  std::string app_version;

  static constexpr auto json_record() {
    return json::record(
        "DeviceInfo", json::field("machineId", &DeviceInfo::machine_id),
        json::field("hostname", &DeviceInfo::hostname), json::field("os", &DeviceInfo::os),
        json::field("osVersion", &DeviceInfo::os_version), json::field("arch", &DeviceInfo::arch),
        json::field("appVersion", &DeviceInfo::app_version));
  }
};

// Reads every source afresh; a source that fails leaves its field empty (os_version none).
// Never throws. Any thread.
DeviceInfo read_device_info();

// The command body: read_device_info().
DeviceInfo get_device_info();

// get_device_info.
std::span<const core::CommandSpec> command_table();

}  // namespace quenlow::commands::device
