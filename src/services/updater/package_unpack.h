// Unpacking an update package (a .tar.gz of the program folder) into a new folder: every entry
// must stay inside it, so a path with "..", an absolute path, a link that points out or a
// device entry refuses the whole package. Any thread.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace quenlow::services::updater {

// Why the entry `path` (with link target `link`, empty when none) may not be unpacked, none when
// it may.
std::optional<std::string> unsafe_entry(std::string_view path, std::string_view link);

// Unpacks `archive` into the folder `into`, which must exist and be empty. Throws UpdateError;
// what was written stays for the caller to remove.
void unpack_package(const std::filesystem::path& archive, const std::filesystem::path& into);

}  // namespace quenlow::services::updater
