// The constant object of each built-in tool, one accessor per tool (each defined in the tool's
// own file).
#pragma once

#include "services/tools/tool.h"

namespace quenlow::services::tools {

const Tool& read_tool();
const Tool& write_tool();
const Tool& edit_tool();
const Tool& glob_tool();
const Tool& grep_tool();
const Tool& bash_tool();
const Tool& web_search_tool();
const Tool& academic_search_tool();
const Tool& web_fetch_tool();
const Tool& todo_write_tool();
const Tool& task_tool();
const Tool& search_codebase_tool();
const Tool& read_image_tool();
const Tool& generate_image_tool();
const Tool& generate_video_tool();
const Tool& generate_music_tool();
const Tool& load_skill_tool();
const Tool& present_files_tool();

}  // namespace quenlow::services::tools
