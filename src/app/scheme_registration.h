// Making the desktop open quenlow:// links with this program: a desktop entry that handles
// x-scheme-handler/quenlow, made the default handler through xdg-mime when it is installed.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace quenlow::app {

inline constexpr std::string_view kDesktopEntryName = "com.quenlow.app-handler.desktop";

// The text of the desktop entry that runs `program` with the link.
std::string handler_desktop_entry(const std::filesystem::path& program);

// `text` as one argument of a desktop entry's Exec key (quoted when needed, "%" doubled).
std::string desktop_exec_argument(std::string_view text);

// $XDG_DATA_HOME/applications (absolute values only), else ~/.local/share/applications.
std::optional<std::filesystem::path> applications_dir();

// Writes the desktop entry for `program` into `dir` (creating it); answers its path. Throws
// std::runtime_error when it cannot be written.
std::filesystem::path write_handler_entry(const std::filesystem::path& dir,
                                          const std::filesystem::path& program);

// Writes the entry for the running program into applications_dir(), then runs
// update-desktop-database and xdg-mime where they exist; their absence or failure is not an
// error. Throws std::runtime_error when the entry cannot be written.
void register_deep_link_schemes();

}  // namespace quenlow::app
