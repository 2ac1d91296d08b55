// Where the application keeps its data: the one resolver for every caller that needs the
// application data folder.
#pragma once

#include <filesystem>
#include <optional>

namespace quenlow::core {

// The folder name under the per-user data folder.
inline constexpr const char* kAppFolderName = "com.quenlow.app";

// The folder of the data folder that records each temporary file being written outside it (an
// archive, an extracted entry: file::PartRecords), so the next start removes what a killed
// program left.
inline constexpr const char* kPartRecordsFolder = "part-records";

// $QUENLOW_DATA_DIR, else $XDG_DATA_HOME/com.quenlow.app (absolute values only), else
// home_dir()/.local/share/com.quenlow.app; nullopt when none is available. Empty variables
// count as unset. Read afresh on every call; creates nothing. Any thread.
std::optional<std::filesystem::path> resolve_app_data_dir();

// $HOME when set and not empty, else the home folder of the user's password entry.
std::optional<std::filesystem::path> home_dir();

}  // namespace quenlow::core
