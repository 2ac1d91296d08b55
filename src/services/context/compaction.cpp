/*
 * Condenses the older part of a chat's history into a model-written summary. compact_chat_context
 * loads the chat and its messages, narrows them to those past the stored mark, and lets
 * plan_compaction choose where to split them. The part before the split, led by the old summary,
 * becomes the transcript the poster sends out, and the reply is checked and trimmed before it is
 * stored. The store is written only once a non-empty summary has arrived, so a failed request
 * leaves the old summary and mark in place.
 */
#include "services/context/compaction.h"

#include <exception>
#include <limits>
#include <nlohmann/json.hpp>

#include "records/chat_completion_reply.h"
#include "records/chat_completion_request.h"
#include "services/context/token_estimate.h"
#include "support/json/io.h"
#include "support/log/logger.h"
#include "support/text/trim.h"

namespace quenlow::services::context {
namespace {

constexpr std::string_view kSummariserPrompt =
    "你是对话压缩助手。请把下面这段对话转录压缩成一份结构化的中文摘要，保留：1) "
    "用户的目标与需求；2) 已确认的关键决策与约束；3) 重要结论与交付物（含文件路径）；4) "
    "未完成事项与下一步。剔除寒暄、重复内容与中间过程。直接输出摘要内容，不要任何解释或前缀。";

constexpr std::string_view kEmptyContent = "摘要模型返回空内容，请稍后重试";

// Rounds down, so a quarter of 100001 is 25000. Converting a double of 2^64 or more to uint64 is
// undefined, hence the clamp before the cast.
std::uint64_t fraction_of(std::uint64_t window, double share) {
  const double value = static_cast<double>(window) * share;
  constexpr double kLimit = 18446744073709551616.0;  // 2^64
  if (value >= kLimit) return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(value);
}

// Every role other than user and assistant gets the tool label, an unknown one included.
std::string_view role_label(std::string_view role) {
  if (role == "user") return "用户";
  if (role == "assistant") return "助手";
  return "工具";
}

// Reports the same count before and after with 0 % freed, as noop and failure need; the failure
// path fills in the error afterwards.
CompactionResult unchanged(std::string kind, std::uint64_t tokens, bool is_auto) {
  return CompactionResult{std::move(kind), tokens, tokens, 0, is_auto, std::nullopt};
}

// Common exit for noop, failure and success. An empty sink is skipped, and the result is returned
// whether or not the event went out.
CompactionResult finish(const CompactionEventSink& events, const std::string& chat_id,
                        CompactionResult result) {
  if (result.error) {
    log::logger("quenlow::services::context")
        ->warn("compaction failed for chat {}: {}", chat_id, *result.error);
  }
  if (events) {
    try {
      events(chat_id, result);
    } catch (const std::exception&) {
      // An event that cannot be emitted changes nothing of the outcome.
    }
  }
  return result;
}

// Turns a throwing poster into a failure value, so the caller has one failure path for both. An
// empty poster ends up here too, as std::bad_function_call.
std::variant<std::string, CompactionFailure> post(const SummaryPoster& poster,
                                                  const records::ChatCompletionRequest& request) {
  try {
    return poster(request);
  } catch (const std::exception& e) {
    return CompactionFailure{std::string("请求服务端失败: ") + e.what()};
  }
}

}  // namespace

// The pointers refer into `messages`, so that vector must outlive the result and must not grow
// meanwhile. The cast keeps the comparison signed, so that a mark of -1 lets sequence 0 through.
std::vector<const db::Message*> messages_after_mark(const std::vector<db::Message>& messages,
                                                    std::int64_t mark) {
  std::vector<const db::Message*> out;
  for (const auto& message : messages) {
    if (static_cast<std::int64_t>(message.sequence) > mark) out.push_back(&message);
  }
  return out;
}

CompactionPlan plan_compaction(std::span<const db::Message* const> recent,
                               std::string_view existing_summary, std::uint64_t context_window,
                               bool is_auto) {
  // Nothing past the mark means nothing to summarise; split 0 makes the caller report a noop.
  if (recent.empty()) return {kFixedOverhead, 0, 0};
  const std::uint64_t overhead = kFixedOverhead + estimate_text_tokens(existing_summary);
  const std::uint64_t total = estimate_tokens(recent, overhead);
  // Only a manual run has this lower bound: with a window of 100000, a total of 39999 ends as a
  // noop, while an automatic run goes on to the keep walk.
  if (!is_auto && static_cast<double>(total) < 0.4 * static_cast<double>(context_window)) {
    return {total, 0, 0};
  }
  const std::uint64_t keep_budget = fraction_of(context_window, 0.25);
  const std::size_t count = recent.size();
  std::uint64_t kept = 0;
  std::size_t split = count;
  // Walks from newest to oldest until the next message would exceed the budget. With a window of
  // 100000 (budget 25000) and ten messages counted at 6000 each, indices 9 to 6 add up to 24000,
  // index 5 would make 30000, and split stays 6. If everything fits, split reaches 0 and the run
  // is a noop.
  for (std::size_t i = count; i-- > 0;) {
    const std::uint64_t tokens = estimate_text_tokens(message_plain_text(recent[i]->parts)) + 8;
    // The second condition protects the newest kAlwaysKept messages even over budget: of ten,
    // index 5 is the first that may stop the walk. With four or fewer messages it never stops, so
    // split becomes 0.
    if (kept + tokens > keep_budget && i + kAlwaysKept < count) break;
    kept += tokens;
    split = i;
  }
  return {total, kept, split};
}

std::string compaction_transcript(std::span<const db::Message* const> summarised,
                                  std::string_view existing_summary) {
  std::string out;
  // The new summary overwrites the stored one, so the old text has to be in the transcript or its
  // content would be lost from the second run on.
  if (!existing_summary.empty()) {
    out += "<早期对话摘要>\n";
    out += existing_summary;
    out += "\n</早期对话摘要>\n\n";
  }
  for (const db::Message* message : summarised) {
    out += '[';
    out += role_label(message->role);
    out += "] ";
    out += message_plain_text(message->parts);
    out += "\n\n";
  }
  return out;
}

records::Conversation summary_messages(std::string_view transcript) {
  return {records::system_message(std::string(kSummariserPrompt)),
          records::user_message(std::string(transcript))};
}

records::ChatCompletionRequest summary_request(const records::Conversation& messages,
                                               std::string_view model) {
  // Streaming stays off because summary_from_reply parses the reply as a single JSON document.
  return {.messages = messages,
          .model = model,
          .max_tokens = kSummaryMaxTokens,
          .stream = false,
          .temperature = kSummaryTemperature};
}

std::string summary_request_body(std::string_view model, std::string_view transcript) {
  // The temporary conversation lives until the end of the full return expression, so it still
  // exists while the body text is built.
  return records::request_body_text(summary_request(summary_messages(transcript), model));
}

std::variant<std::string, CompactionFailure> summary_from_reply(std::string_view body) {
  records::ChatCompletionReply reply;
  try {
    reply = json::read_lenient<records::ChatCompletionReply>(body);
  } catch (const json::Error& e) {
    return CompactionFailure{std::string("解析响应失败: ") + e.what()};
  }
  const records::ReplyChoice* choice = reply.first_choice();
  // Each level of the reply may be absent. A missing choice, message or content gives the same
  // failure as a summary of whitespace only.
  if (!choice || !choice->message || !choice->message->content) {
    return CompactionFailure{std::string(kEmptyContent)};
  }
  const std::string_view summary = text::trim(*choice->message->content);
  if (summary.empty()) return CompactionFailure{std::string(kEmptyContent)};
  // Copies the text out, since `reply` ends with this function and a view into it would dangle.
  return std::string(summary);
}

double freed_percent(std::uint64_t original_tokens, std::uint64_t new_tokens) {
  // Guards the division by zero and the unsigned subtraction, which would wrap if the summary came
  // out larger than what it replaced.
  if (original_tokens == 0 || new_tokens >= original_tokens) return 0;
  const double percent = static_cast<double>(original_tokens - new_tokens) /
                         static_cast<double>(original_tokens) * 100.0;
  // Going from 1000000 to 5000 tokens is 99.5 %, reported as 99; going from 100000 to 30000 stays
  // 70.
  return percent > kFreedCap ? kFreedCap : percent;
}

records::ChatCompletionMessage summary_system_message(std::string_view summary) {
  std::string content =
      "<conversation_summary>\n以下是本次对话早期内容的压缩摘要，更早的对话细节已省略；"
      "请结合本摘要与近期消息继续工作：\n";
  content += summary;
  content += "\n</conversation_summary>";
  return records::system_message(std::move(content));
}

std::variant<CompactionResult, CompactionError> compact_chat_context(
    CompactionStore& store, const SummaryPoster& poster, const CompactionEventSink& events,
    const std::string& chat_id, std::string_view model, std::uint64_t context_window,
    bool is_auto) {
  std::optional<db::Chat> chat;
  std::vector<db::Message> messages;
  try {
    chat = store.get_chat(chat_id);
    if (!chat) return CompactionError{"对话不存在"};
    messages = store.get_messages(chat_id);
  } catch (const std::exception& e) {
    return CompactionError{e.what()};
  }

  // A chat without a mark has never been compacted, so -1 makes all its messages candidates.
  const std::int64_t mark = chat->summary_seq.value_or(-1);
  const std::vector<const db::Message*> recent = messages_after_mark(messages, mark);
  const std::string existing_summary = chat->context_summary.value_or("");
  const CompactionPlan plan = plan_compaction(recent, existing_summary, context_window, is_auto);
  // Returns before the poster is called, so a noop costs no request and writes nothing. Below this
  // point split is at least 1.
  if (plan.split == 0) {
    return finish(events, chat_id, unchanged("noop", plan.original_tokens, is_auto));
  }

  // A view over `recent`, whose pointers in turn refer into `messages`; both must stay untouched
  // while it is used.
  const std::span<const db::Message* const> summarised(recent.data(), plan.split);
  const records::Conversation summary_input =
      summary_messages(compaction_transcript(summarised, existing_summary));
  // Summariser failures are ordinary results that reach the sink, unlike storage errors, which
  // return CompactionError directly.
  auto fail = [&](CompactionFailure failure) {
    CompactionResult result = unchanged("failure", plan.original_tokens, is_auto);
    result.error = std::move(failure.message);
    return finish(events, chat_id, std::move(result));
  };

  auto reply = post(poster, summary_request(summary_input, model));
  if (auto* failure = std::get_if<CompactionFailure>(&reply)) return fail(std::move(*failure));
  auto summary = summary_from_reply(std::get<std::string>(reply));
  if (auto* failure = std::get_if<CompactionFailure>(&summary)) return fail(std::move(*failure));
  const std::string& new_summary = std::get<std::string>(summary);

  // The mark must be the last message the transcript covered: split 6 takes recent[5]. A higher
  // mark would drop messages no summary holds; a lower one would summarise some twice.
  const std::int64_t new_mark = recent[plan.split - 1]->sequence;
  try {
    store.store_summary(chat_id, new_summary, new_mark);
  } catch (const std::exception& e) {
    return CompactionError{e.what()};
  }

  // The old summary is not counted, as the new one replaces it. A summary of 1000 tokens with
  // 24000 kept gives 41000; against an original 82000 that is 50 % freed.
  const std::uint64_t new_tokens =
      estimate_text_tokens(new_summary) + plan.kept_tokens + kFixedOverhead;
  CompactionResult result{"success",  plan.original_tokens,
                          new_tokens, freed_percent(plan.original_tokens, new_tokens),
                          is_auto,    std::nullopt};
  log::logger("quenlow::services::context")
      ->info("chat {} compacted: {} -> {} tokens (freed {:.1f}%)", chat_id, result.original_tokens,
             result.new_tokens, result.freed_percent);
  return finish(events, chat_id, std::move(result));
}

}  // namespace quenlow::services::context
