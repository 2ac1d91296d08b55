// Finding programs: on a PATH value, and this program's own location.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace quenlow::process {

// True when `path` names an executable regular file (symbolic links followed).
bool is_executable_file(const std::filesystem::path& path);

// The first "{folder}/{name}" along `path_value` (folders separated by ':'; an empty entry is
// the current folder) that is an executable regular file; none when there is none or when
// `name` is empty or holds a '/'.
std::optional<std::filesystem::path> find_on_path(std::string_view name,
                                                  std::string_view path_value);

// find_on_path over this process's PATH (none when PATH is unset).
std::optional<std::filesystem::path> find_program(std::string_view name);

// This program's executable file, as the kernel reports it; none when unknown.
std::optional<std::filesystem::path> current_executable();

}  // namespace quenlow::process
