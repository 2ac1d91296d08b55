// How much of the model's context window a chat's next request fills, share by share. Pure
// over the rows given; the commands read them.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "commands/chat.h"

namespace quenlow::commands::chat {

inline constexpr std::uint64_t kDefaultContextWindow = 256000;

struct UsageBreakdown {
  std::uint64_t total_tokens = 0;  // overhead + summary + messages after the mark
  std::vector<ContextUsageItem> categories;
};

// The shares of `chat` and its `messages` (ascending sequence): "系统" always, then "摘要",
// "消息" and "图片" when not zero. Images are shown apart but not added to the total (their
// note is already part of each message's text).
UsageBreakdown usage_breakdown(const db::Chat& chat, std::span<const db::Message> messages);

// The image parts of `messages`.
std::uint64_t count_image_parts(std::span<const db::Message* const> messages);

}  // namespace quenlow::commands::chat
