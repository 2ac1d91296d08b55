// The two prompts of knowledge generation. Pure.
#pragma once

#include <string>
#include <string_view>

namespace quenlow::services::knowledge {

// The card prompt around the file sections ("### 文件：{path}\n{text}\n\n" each).
std::string card_prompt(std::string_view file_sections);

// The wiki prompt around the catalogue lines ("- {title}：{summary}\n" each).
std::string wiki_prompt(std::string_view card_lines);

}  // namespace quenlow::services::knowledge
