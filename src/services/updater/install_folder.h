// The program folder `cmake --install` wrote (bin/quenlow, bin/quenlow-window and the marker
// share/quenlow/installed), and swapping an unpacked update in for it. Any thread.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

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

// Unpacks `package` into a new folder beside `folder.root`, checks that it holds the program,
// swaps it in by rename and removes the old folder. Throws UpdateError with nothing changed.
void install_package(const InstallFolder& folder, const std::filesystem::path& package);

}  // namespace quenlow::services::updater
