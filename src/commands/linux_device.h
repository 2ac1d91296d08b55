// Where the device information comes from on Linux: os-release, uname, the host name and an
// app-specific form of /etc/machine-id (the raw id is confidential and never leaves the machine).
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace quenlow::commands::device {

// The assignments of an os-release file: KEY=value lines, values unquoted ('…' literally,
// "…" with \", \\, \$ and \` escapes). Comments, blank and malformed lines are skipped.
std::map<std::string, std::string> parse_os_release(std::string_view text);

// "{NAME} {VERSION_ID} (kernel {release})", leaving out what is unknown; none when neither the
// os-release text nor the kernel release is known.
std::optional<std::string> linux_os_version(const std::optional<std::string>& os_release,
                                            const std::optional<std::string>& kernel_release);

// The machine id as this application shows it: HMAC-SHA256 of the id under a fixed key of the
// application, its first 16 bytes written as a version-4 UUID. Empty for an empty id.
std::string app_specific_machine_id(std::string_view machine_id);

// The whole text of `file`, none when it cannot be read.
std::optional<std::string> read_text_file(const std::filesystem::path& file);

// app_specific_machine_id of the trimmed content of `file`, empty when it cannot be read.
std::string machine_id_from_file(const std::filesystem::path& file);

// The running system's os-release text (/etc/os-release, else /usr/lib/os-release).
std::optional<std::string> read_os_release();

}  // namespace quenlow::commands::device
