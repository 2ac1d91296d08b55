// Where the Markdown editor's documents live: the save kind of a target maps it to a file in the
// application data folder, a file in the workspace or the style columns of the agent's row.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "records/command_results.h"

namespace quenlow::db {
class Pool;
}

namespace quenlow::commands::md_editor {

// The target's document as text. Missing files read as the empty text (a "mid_memory" file
// also when unreadable); a missing requirement of the kind ("缺少智能体 id", "智能体不存在",
// "未绑定工作目录", "无效的文件路径") or an unknown kind ("未知的文档类型：{kind}") throws
// CommandError; file and database failures throw their own errors.
std::string read_md_document(const std::filesystem::path& app_data_dir, db::Pool& pool,
                             const records::MdEditorTarget& target);

// Writes `content` unchanged into the target's document, then mirrors awareness and memory
// files into the bound workspace. The requirements are checked before anything is written
// ("未知的保存类型：{kind}" for an unknown kind); failures throw as for the read.
void write_md_document(const std::filesystem::path& app_data_dir, db::Pool& pool,
                       const records::MdEditorTarget& target, std::string_view content);

}  // namespace quenlow::commands::md_editor
