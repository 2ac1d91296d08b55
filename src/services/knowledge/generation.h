// Knowledge-base generation for one workspace folder: collect its text files, write their
// stamps to index/files.json, send the files changed since their card was made to the model in
// batches, write each card that comes back, remember which files have cards
// (cards/index_meta.json), then have the model write WIKI.md from the whole catalogue. Progress
// reaches the windows as knowledge:progress events ("index" 5 and 15, "cards" 15 + 60·i/n,
// "wiki" 80; the closing event is the caller's).
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "records/event_sink.h"
#include "services/account/account_client.h"
#include "support/runtime/cancellation.h"

namespace quenlow::services::knowledge {

// A generation's failure; what() is the text the closing event shows.
class Error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

inline constexpr std::string_view kNoCardsError = "没有可用的知识卡片，无法生成 Wiki";
inline constexpr std::uint32_t kCardMaxTokens = 8000;
inline constexpr std::uint32_t kWikiMaxTokens = 16000;

// What a generation needs of the program.
struct KnowledgeEnvironment {
  account::AccountClient account;          // the model requests
  records::EventEmitter emit;              // knowledge:progress to every window
  runtime::CancellationToken cancel;       // the process ending
  std::function<std::int64_t()> now_ms{};  // fallback card names; none: the system clock
};

// Sends knowledge:progress {done, message, percent, phase}; a failure to send is ignored.
void emit_knowledge_progress(const records::EventEmitter& emit, std::string_view phase,
                             std::uint32_t percent, std::string_view message, bool done);

// The text of the model's reply to `prompt` ("tier:extreme", not streamed, connect 10 s, total
// 600 s, no refresh or retry). Throws account::AccountError with the text the run answers.
std::string generate_cards_with_model(const KnowledgeEnvironment& env, std::string prompt,
                                      std::uint32_t max_tokens);

// Runs one generation for `workspace` (the folder path as the caller holds it) and answers
// "知识生成完成：{} 张卡片，Wiki 已更新（本轮新增 {} 张）". Throws Error (or
// account::AccountError from the wiki request) with the text to show. The caller keeps a
// second generation from starting meanwhile. Blocking; any thread.
std::string generate_knowledge_base(const KnowledgeEnvironment& env, const std::string& workspace);

}  // namespace quenlow::services::knowledge
