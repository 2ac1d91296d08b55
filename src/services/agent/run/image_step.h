// After the calls of one reply: the images ReadImage loaded join the conversation, so that the
// next request lets the model see them. Used by the run's thread.
#pragma once

#include <set>
#include <string>

#include "records/chat_completion_message.h"
#include "services/tools/loaded_image_cache.h"

namespace quenlow::services::agent {

inline constexpr std::string_view kImageNote =
    "以下图片已通过 ReadImage 加载到你的视觉上下文（与上方工具结果中的 [Image loaded: id=...] "
    "一一对应），请逐一分析其视觉内容：主体、背景、色彩、构图、可提取元素。";

// Walks the conversation back to its last user message; every "[Image loaded: id=…]" of a
// tool message whose id is new to `injected` is marked seen, and its cached URL (when the
// cache holds it) goes into one user message with kImageNote, the newest tool message's images
// first. Appends nothing when no image was found. The cache is locked only for the walk.
void inject_loaded_images(records::Conversation& conversation, const tools::LoadedImageCache& cache,
                          std::set<std::string>& injected);

}  // namespace quenlow::services::agent
