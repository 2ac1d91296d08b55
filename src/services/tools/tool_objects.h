// The constant object of each built-in tool, one accessor per tool (each defined in the tool's
// own file).
#pragma once

#include "services/tools/tool.h"

namespace quenlow::services::tools {

extern const Tool kReadTool;
extern const Tool kWriteTool;
extern const Tool kEditTool;
extern const Tool kGlobTool;
extern const Tool kGrepTool;
extern const Tool kBashTool;
extern const Tool kWebSearchTool;
extern const Tool kAcademicSearchTool;
extern const Tool kWebFetchTool;
extern const Tool kTodoWriteTool;
extern const Tool kTaskTool;
extern const Tool kSearchCodebaseTool;
extern const Tool kReadImageTool;
extern const Tool kGenerateImageTool;
extern const Tool kGenerateVideoTool;
extern const Tool kGenerateMusicTool;
extern const Tool kLoadSkillTool;
extern const Tool kPresentFilesTool;

}  // namespace quenlow::services::tools
