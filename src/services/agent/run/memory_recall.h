// The memory recall shown in the chat as a pseudo tool call: which memories the run was given,
// or that cross-conversation memory is off. Sent at once, stored as the first part of the run's
// answer before the first iteration, never sent to the model.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quenlow::services::agent {

struct AwarenessBundle;

struct MemoryRecall {
  std::string title;  // "记忆调取"
  std::string text;
};

// The announcement of `bundle`: the items "中期记忆 {} 字符" and "用户画像 {} 字符" (characters)
// of the memories it holds, none when it holds neither; with memory off, the notice that
// cross-conversation memory is off.
std::optional<MemoryRecall> memory_recall_notice(const AwarenessBundle& bundle);

}  // namespace quenlow::services::agent
