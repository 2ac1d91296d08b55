// Test helper: a test program that runs in a mount namespace of its own, where a small tmpfs
// stands at a temp folder, so its tests can fill a disk that nothing outside the program sees.
// The program's main enters it before any thread starts; as root it needs only a mount
// namespace, otherwise a user namespace too (the same user and group mapped).
#pragma once

#include <cstddef>
#include <filesystem>

namespace quenlow::e2e {

// Mounts a tmpfs of `bytes` at a new temp folder in a mount namespace of this process's own.
// Call once, before any thread. False (with the reason on standard error) when the system
// allows no namespace; private_tmpfs() then stays empty.
bool enter_private_tmpfs(std::size_t bytes);
// Unmounts the tmpfs and removes its folder.
void leave_private_tmpfs();
// The tmpfs's folder; empty when enter_private_tmpfs failed.
const std::filesystem::path& private_tmpfs();

// Fills the file system that holds `dir` with a file "filler" in it, then frees `keep` bytes
// of it again. remove_filler gives the space back.
void fill_disk(const std::filesystem::path& dir, std::size_t keep);
void remove_filler(const std::filesystem::path& dir);

}  // namespace quenlow::e2e
