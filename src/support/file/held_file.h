// Files and folders that their writer holds locked (flock) while it makes them, so that a
// clean-up tells what a killed program left from what a running one is still writing, and never
// waits on what is no file or folder. Blocking; any thread.
#pragma once

#include <filesystem>
#include <optional>

#include "support/file/unique_fd.h"

namespace quenlow::file {

// Takes the exclusive lock of the open file or folder `fd` without waiting; true when taken. It
// lasts while the descriptor's open file lives (a copy made by dup shares it).
bool try_hold(int fd);

// Whether `path` names, without following a link, the file or folder open at `fd`.
bool names_open(const std::filesystem::path& path, int fd);

// The regular file or folder at `path`, opened and locked for its removal, while the name still
// names it: none when it is gone, when its writer holds it, or when it is anything else (a link,
// a FIFO, a socket or a device, which is never opened, so nothing there can hold the call).
std::optional<UniqueFd> take_unheld(const std::filesystem::path& path);

}  // namespace quenlow::file
