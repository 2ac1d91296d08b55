// The instruction blocks of the workspace modes, appended to the system prompt after
// build_system_prompt. Each block starts with "\n\n" and an opening tag on a line of its own
// and ends with its closing tag and "\n\n". Keys are compared exactly (case-sensitive).
#pragma once

#include <string>
#include <string_view>

#include "services/prompt/platform_wording.h"

namespace quenlow::services::prompt {

// <code_engineering_mode>: engineering discipline of the code workspace.
void append_code_mode_prompt(std::string& prompt);

// <image_generation_mode>: the visual-creation workflow of the image workspace.
// Names the folder-listing command of `platform`.
void append_image_mode_prompt(std::string& prompt, PromptPlatform platform = kRunningPlatform);

// <image_type_mode> for `image_type` ("logo", "icon", "poster", …); nothing when it is empty.
// For "poster" the poster block of `poster_type` stands inside it.
void append_image_type_prompt(std::string& prompt, std::string_view image_type,
                              std::string_view poster_type);

// <poster_generation_mode> for `poster_type` ("event", "promo", …); nothing when it is empty.
void append_poster_mode_prompt(std::string& prompt, std::string_view poster_type);

// <video_production_mode> for `sub_mode` ("movie", "shortform", "shortdrama"; anything else
// is the single-video variant).
void append_video_mode_prompt(std::string& prompt, std::string_view sub_mode);

// <music_creation_mode> for `sub_mode` ("instrumental"; anything else is the song variant).
void append_music_mode_prompt(std::string& prompt, std::string_view sub_mode);

}  // namespace quenlow::services::prompt
