// Where git keeps the ignore rules that are not .gitignore files: a repository's
// info/exclude and the user's global excludes file.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace quenlow::walk {

// The git folder of the work tree whose top is `folder` (`folder/.git` a folder, or a file
// "gitdir: path"), or of its common folder for a linked work tree; none when there is none.
std::optional<std::filesystem::path> git_common_dir(const std::filesystem::path& folder);

// The user's global excludes file: `core.excludesFile` of ~/.gitconfig or
// $XDG_CONFIG_HOME/git/config (the later read wins), else $XDG_CONFIG_HOME/git/ignore
// (~/.config/git/ignore without XDG_CONFIG_HOME); none when HOME is unknown too.
std::optional<std::filesystem::path> global_excludes_file();

// The `core.excludesFile` value of one git configuration text, "~/" expanded against `home`;
// none when the text sets none.
std::optional<std::string> excludes_file_setting(std::string_view config, std::string_view home);

// The whole content of `path`; none when it cannot be read.
std::optional<std::string> read_small_file(const std::filesystem::path& path);

}  // namespace quenlow::walk
