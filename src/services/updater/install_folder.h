// The program folder `cmake --install` wrote (bin/quenlow, bin/quenlow-window and the marker
// share/quenlow/installed), and swapping an unpacked update in for it. Any thread.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace quenlow::services::updater {

inline constexpr const char* kInstallMarker = "share/quenlow/installed";

struct InstallFolder {
  std::filesystem::path root;  // the folder that holds bin/ and share/
  std::string program;         // the running program's file name in bin/
  // The program to start after an update.
  std::filesystem::path program_path() const { return root / "bin" / program; }
};

// The folder the running program was installed into, none when it runs from elsewhere (a build
// folder).
std::optional<InstallFolder> running_install_folder();

// Throws UpdateError unless the user may write the folder and the folder beside it.
void require_writable(const InstallFolder& folder);

// What an install puts beside the folder while it runs: ".{name}.download-XXXXXX" (the package)
// and ".{name}.update-XXXXXX" (the folder it is unpacked into), XXXXXX as mkstemp fills it.
inline constexpr std::string_view kDownloadSibling = "download";
inline constexpr std::string_view kUpdateSibling = "update";

// The mkstemp pattern of an entry of `kind` beside the folder.
std::filesystem::path sibling_path(const InstallFolder& folder, std::string_view kind);

// An exclusive lock (flock) on a descriptor of an entry beside the folder, which it then owns and
// closes: the entry is in use for as long as the lock lives.
class SiblingLock {
 public:
  explicit SiblingLock(int fd);
  SiblingLock(SiblingLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  SiblingLock& operator=(SiblingLock&&) = delete;
  ~SiblingLock();

 private:
  int fd_;
};

// Removes the entries of those names beside the folder that no running install holds: what a
// killed download or unpack left. Logs what it cannot remove.
void remove_stale_siblings(const InstallFolder& folder);

// Unpacks `package` into a new folder beside `folder.root`, checks that it holds the program,
// swaps it in by rename and removes the old folder. Throws UpdateError with nothing changed.
void install_package(const InstallFolder& folder, const std::filesystem::path& package);

}  // namespace quenlow::services::updater
