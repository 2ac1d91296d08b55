// One level of a folder as the file panel shows it, and whether a workspace folder exists and
// holds anything.
#pragma once

#include <string>
#include <vector>

#include "records/command_results.h"

namespace quenlow::services::file_ops {

// The entries of folder `path` ("." and ".." never), each judged without following links (a
// link to a folder is not a folder; `size` is 0 for folders), `modified` in UTC as
// "%Y-%m-%d %H:%M:%S" (none when the entry's metadata cannot be read); folders first, then by
// the Unicode lower-case form of the name as UTF-8 bytes, ties in listing order. Each entry's
// `path` is `path` joined with its name by "/" (none added after a trailing "/"). Throws
// FileOpsError "读取目录失败: {}" when the folder cannot be opened. Blocking; any thread.
std::vector<records::DirEntryInfo> list_directory(const std::string& path);

struct FolderStatus {
  bool exists = false;  // `path` names a folder (links followed)
  bool empty = true;    // no entry could be listed
};

// Never fails: a blank path answers {false, true} without touching the file system; a folder
// that cannot be listed is {true, true}; an entry the system reports with an error counts.
FolderStatus workspace_status(const std::string& path);

}  // namespace quenlow::services::file_ops
