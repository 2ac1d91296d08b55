/*
 * Turns the memories of an awareness bundle into the short notice shown in the chat. With memory
 * off the text is fixed; otherwise each memory that is not blank adds an item with its length, and
 * no items means no notice.
 */
#include "services/agent/run/memory_recall.h"

#include <fmt/format.h>

#include <vector>

#include "services/agent/run/awareness_bundle.h"
#include "support/text/trim.h"
#include "support/text/utf8.h"

namespace quenlow::services::agent {
namespace {

constexpr std::string_view kRecallTitle = "记忆调取";
constexpr std::string_view kMemoryOffText = "跨对话记忆已关闭：本轮仅使用当前对话上下文";

bool present(const std::optional<std::string>& text) {
  return text && !text::trim(*text).empty();
}

}  // namespace

std::optional<MemoryRecall> memory_recall_notice(const AwarenessBundle& bundle) {
  if (!bundle.memory_enabled)
    return MemoryRecall{std::string(kRecallTitle), std::string(kMemoryOffText)};
  std::vector<std::string> items;
  if (present(bundle.memory)) {
    // Counts the untrimmed text: surrounding whitespace adds to the number, although a text of
    // whitespace alone gives no item.
    items.push_back(fmt::format("中期记忆 {} 字符", text::char_count(*bundle.memory)));
  }
  if (present(bundle.user_profile)) {
    items.push_back(fmt::format("用户画像 {} 字符", text::char_count(*bundle.user_profile)));
  }
  if (items.empty()) return std::nullopt;
  std::string joined;
  for (const std::string& item : items) {
    if (!joined.empty()) joined += "、";
    joined += item;
  }
  return MemoryRecall{std::string(kRecallTitle), fmt::format("已调取：{}", joined)};
}

}  // namespace quenlow::services::agent
