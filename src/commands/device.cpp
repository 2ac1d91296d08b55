/*
 * Collects the machine's identity from the system's files and calls for the get_device_info
 * command. Each source is read separately, so a failed one does not keep the others from being
 * filled in.
 */
#include "commands/device.h"

#include <sys/utsname.h>
#include <unistd.h>

#include <climits>

#include "commands/linux_device.h"
#include "core/command.h"
#include "support/text/utf8.h"
#include "version.h"

namespace quenlow::commands::device {

namespace {

std::string host_name() {
  // Zero-filled, with its last byte withheld from gethostname, so the text stays terminated even
  // if a long name is cut.
  char buffer[HOST_NAME_MAX + 1] = {};
  if (gethostname(buffer, sizeof buffer - 1) != 0) return "";
  return text::to_utf8_lossy(buffer);
}

constexpr core::CommandSpec kCommands[] = {
    core::command<&get_device_info>("get_device_info", core::kRead),
};

}  // namespace

DeviceInfo read_device_info() {
  DeviceInfo info;
  info.machine_id = machine_id_from_file("/etc/machine-id");
  info.hostname = host_name();
  info.os = "linux";
  // Stays empty when uname fails; linux_os_version then has only the os-release data to work from.
  std::optional<std::string> kernel_release;
  utsname names{};
  if (uname(&names) == 0) {
    kernel_release = text::to_utf8_lossy(names.release);
    info.arch = text::to_utf8_lossy(names.machine);
  }
  info.os_version = linux_os_version(read_os_release(), kernel_release);
  info.app_version = kVersion;
  return info;
}

DeviceInfo get_device_info() {
  return read_device_info();
}

std::span<const core::CommandSpec> command_table() {
  return kCommands;
}

}  // namespace quenlow::commands::device
