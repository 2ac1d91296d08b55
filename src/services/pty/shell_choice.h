// Which shell a terminal runs and in which folder it starts.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace quenlow::services::pty {

// The shells to try in order: the user's login shell (the password database's, else $SHELL),
// then "/bin/sh"; each once.
std::vector<std::string> shell_candidates();

// The folder a session starts in: `cwd` when it is given, not blank, and names an existing
// folder as it stands (untrimmed, links followed); else `home` when set, valid UTF-8 and not
// empty (not checked further); else ".".
std::string choose_working_dir(const std::optional<std::string>& cwd,
                               const std::optional<std::string>& home);

}  // namespace quenlow::services::pty
