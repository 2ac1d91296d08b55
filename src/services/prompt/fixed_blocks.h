// The fixed blocks of the system prompt, each ending with its end tag and a blank line.
#pragma once

#include <string>
#include <string_view>

#include "services/prompt/platform_wording.h"

namespace quenlow::services::prompt::blocks {

// <product_info> … </investigation_first_protocol>: the same for every run on one platform.
void append_preamble(std::string& out, PromptPlatform platform);

extern const std::string_view kProjectContextProtocol;
extern const std::string_view kBootstrapContentProtocol;
extern const std::string_view kMemoryRecallProtocol;
extern const std::string_view kContentSafetyProtocol;
extern const std::string_view kTodoListTool;
extern const std::string_view kTaskTool;
extern const std::string_view kWritingOptimization;
extern const std::string_view kFileHandlingRules;

}  // namespace quenlow::services::prompt::blocks
