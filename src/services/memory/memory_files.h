// The memory notes of a workspace's `.work` folder: `.work/MEMORY.md` and the Markdown files
// directly in `.work/memory`.
#pragma once

#include <filesystem>
#include <vector>

namespace quenlow::services::memory {

// {ws}/.work/MEMORY.md when something is there, then each regular file of {ws}/.work/memory
// (not its subfolders) whose extension is exactly "md", in listing order. `workspace_dir` is
// joined as given. Failures leave out what they touch; nothing is reported.
std::vector<std::filesystem::path> list_memory_files(const std::filesystem::path& workspace_dir);

// True when `path` (already made absolute and resolved) is a file list_memory_files lists for
// some workspace: MEMORY.md in a folder named ".work", or a regular "*.md" file in a folder
// "memory" directly inside a folder ".work".
bool is_memory_file(const std::filesystem::path& path);

}  // namespace quenlow::services::memory
