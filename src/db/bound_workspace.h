// The bound workspace folder: one owner of the setting that holds it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "db/pool.h"

namespace quenlow::db::queries {

// The setting that holds the bound workspace folder.
inline constexpr std::string_view kWorkspaceDirSetting = "workspace_dir";

// The bound workspace folder as stored, or none when it was never written or is blank (white
// space only). The one reader of kWorkspaceDirSetting; fails as get_setting.
std::optional<std::string> bound_workspace(ConnectionRef db);

}  // namespace quenlow::db::queries
