/*
 * Measures how much of a chat's context window is in use, and compacts a chat on request. The
 * usage path reads the chat row and its messages, derives the total, the percentage and the
 * coloured shares from them, and writes nothing itself. The compaction path hands the work to the
 * app's agent runner. Both resolve the window size in the same way, so an absent size means the
 * same default to each.
 */
#include "commands/chat_context.h"

#include "commands/agent_runner.h"
#include "commands/chat_parts.h"
#include "commands/command_error.h"
#include "commands/stored_fallbacks.h"
#include "db/pool.h"
#include "db/queries.h"
#include "services/context/compaction.h"
#include "services/context/token_estimate.h"

namespace quenlow::commands::chat {
namespace {

// A flat charge per image, used only for the share shown: two images show as 1800 and leave the
// total as it was.
constexpr std::uint64_t kImageTokens = 900;

// Zero counts as absent. That also keeps the divisor in get_context_usage from being zero.
std::uint64_t window_of(const std::optional<std::uint64_t>& context_tokens) {
  return context_tokens && *context_tokens != 0 ? *context_tokens : kDefaultContextWindow;
}

// Without a mark the answer is -1, below sequence 0, so the first message of such a chat is still
// counted.
std::int64_t mark_of(const db::Chat& chat) {
  return chat.summary_seq.value_or(-1);
}

bool has_summary(const db::Chat& chat) {
  return chat.context_summary && !chat.context_summary->empty();
}

}  // namespace

std::uint64_t count_image_parts(std::span<const db::Message* const> messages) {
  std::uint64_t count = 0;
  for (const db::Message* message : messages) count += image_part_count(message->parts);
  return count;
}

UsageBreakdown usage_breakdown(const db::Chat& chat, std::span<const db::Message> messages) {
  using services::context::estimate_text_tokens;
  const std::uint64_t summary = has_summary(chat) ? estimate_text_tokens(*chat.context_summary) : 0;
  std::uint64_t message_tokens = 0;
  std::uint64_t images = 0;
  const std::int64_t mark = mark_of(chat);
  for (const db::Message& message : messages) {
    // Compared as signed values, so that a mark of -1 stays below each real sequence. The mark
    // itself is covered: with a mark of 5, message 5 is skipped and message 6 counts.
    if (static_cast<std::int64_t>(message.sequence) <= mark) continue;
    // A message costs its role, its plain text and a flat 4 tokens, so one with no text still adds
    // to the total.
    message_tokens += estimate_text_tokens(message.role) +
                      estimate_text_tokens(services::context::message_plain_text(message.parts)) +
                      4;
    images += image_part_count(message.parts);
  }
  UsageBreakdown out;
  out.categories.push_back({"系统", services::context::kFixedOverhead, "#9CA3AF"});
  if (summary > 0) out.categories.push_back({"摘要", summary, "#A78BFA"});
  if (message_tokens > 0) out.categories.push_back({"消息", message_tokens, "#34D399"});
  if (images > 0) out.categories.push_back({"图片", kImageTokens * images, "#FBBF24"});
  // With images present, the shares add up to more than this sum.
  out.total_tokens = services::context::kFixedOverhead + summary + message_tokens;
  return out;
}

ContextUsageReport get_context_usage(db::Pool& pool, const ContextUsageArgs& args) {
  const std::uint64_t window = window_of(args.context_tokens);
  const std::optional<db::Chat> chat = db::queries::get_chat(pool, args.chat_id);
  if (!chat) throw CommandError(kChatNotFound);
  const std::vector<db::Message> messages = db::queries::get_messages(pool, args.chat_id);
  // Serves only the two counts below; usage_breakdown takes the full list and applies the mark
  // itself.
  const std::vector<const db::Message*> recent =
      services::context::messages_after_mark(messages, mark_of(*chat));
  UsageBreakdown breakdown = usage_breakdown(*chat, messages);

  ContextUsageReport report;
  report.chat_id = args.chat_id;
  report.total_tokens = breakdown.total_tokens;
  report.window_tokens = window;
  // Not capped: 64000 tokens in a window of 256000 give 25.0, and a chat larger than its window
  // gives more than 100.
  report.percent =
      static_cast<double>(breakdown.total_tokens) / static_cast<double>(window) * 100.0;
  report.message_count = recent.size();
  report.image_count = count_image_parts(recent);
  report.summary_exists = has_summary(*chat);
  report.categories = std::move(breakdown.categories);
  return report;
}

services::context::CompactionResult compact_context(core::App& app, db::Pool& pool,
                                                    const CompactContextArgs& args) {
  const std::shared_ptr<const AgentRunner> runner = agent_runner(app);
  const std::string model = model_or_default(pool, args.model);
  auto outcome = runner->compact(app, pool, args.chat_id, model, window_of(args.context_tokens));
  // The runner answers with a variant; its error side becomes the command's failure, with the
  // message unchanged.
  if (auto* error = std::get_if<services::context::CompactionError>(&outcome)) {
    throw CommandError(error->message);
  }
  return std::get<services::context::CompactionResult>(std::move(outcome));
}

}  // namespace quenlow::commands::chat
