// What present_files makes of one entry of its "files" list; the agent loop records the same
// entries as the chat's deliverables.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quenlow::services::tools {

struct PresentedFile {
  std::string path;                      // the entry's "file_path", trimmed
  std::optional<std::string> rejection;  // "{path}: 路径必须是绝对路径" and the like; none: shown
};

// Judges one "file_path": an absolute path of an existing entry that is no folder is shown.
// Reads the file system; any thread.
PresentedFile check_presented_file(std::string_view file_path);

}  // namespace quenlow::services::tools
