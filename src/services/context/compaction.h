// Compaction: the model summarises the older part of a chat's history; the summary and the
// sequence of the newest message it covers are stored on the chat row (`context_summary`,
// `summary_seq`), and the history loader then sends the summary plus the later messages only.
//
// The run is written against three small interfaces so that it needs neither the database nor
// the network to be tested: CompactionStore (the chat row and its messages), SummaryPoster (the
// summary request) and CompactionEventSink (agent:context_compacted).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "db/chat.h"
#include "db/message.h"
#include "records/chat_completion_message.h"
#include "records/chat_completion_request.h"
#include "services/context/compaction_result.h"

namespace quenlow::services::context {

inline constexpr std::uint64_t kFixedOverhead = 16000;  // the non-history share of a request
inline constexpr std::size_t kAlwaysKept = 4;           // newest messages that always stay
inline constexpr double kSummaryTemperature = 0.3;
inline constexpr std::uint32_t kSummaryMaxTokens = 4096;
inline constexpr double kFreedCap = 99;

// The storage a run reads and writes. Each call throws an exception whose what() is the
// storage error's text; the run passes that text on unchanged.
class CompactionStore {
 public:
  virtual ~CompactionStore() = default;
  // The chat row (its `context_summary` and `summary_seq`); none when no chat has the id.
  virtual std::optional<db::Chat> get_chat(const std::string& chat_id) = 0;
  // All the chat's messages in ascending sequence.
  virtual std::vector<db::Message> get_messages(const std::string& chat_id) = 0;
  // Stores the new summary and mark, and `updated_at`.
  virtual void store_summary(const std::string& chat_id, const std::string& summary,
                             std::int64_t mark) = 0;
};

// A failure of the summarising call, with its user-facing message.
struct CompactionFailure {
  std::string message;
};

// Posts one summary request and answers the body of a 2xx reply or the failure message (no
// login, transport error, a non-2xx status mapped to its text).
using SummaryPoster = std::function<std::variant<std::string, CompactionFailure>(
    const records::ChatCompletionRequest& request)>;

// Emits agent:context_compacted for the chat; a failure to emit is ignored by the sink.
using CompactionEventSink =
    std::function<void(const std::string& chat_id, const CompactionResult& result)>;

// What a run ends with instead of a result: a storage error's text or "对话不存在".
struct CompactionError {
  std::string message;
};

// What stays and what is summarised, decided from the messages after the mark.
struct CompactionPlan {
  std::uint64_t original_tokens = 0;  // overhead + old summary + the messages after the mark
  std::uint64_t kept_tokens = 0;      // estimate of the messages that stay verbatim
  std::size_t split = 0;              // recent[0, split) are summarised; 0: nothing to do (noop)
};

// The messages whose sequence is above `mark` (-1: every message), in list order.
std::vector<const db::Message*> messages_after_mark(const std::vector<db::Message>& messages,
                                                    std::int64_t mark);

// Accounting, the manual 40 % threshold and the keep walk over `recent` (the messages after the
// mark, oldest first) with the chat's existing summary.
CompactionPlan plan_compaction(std::span<const db::Message* const> recent,
                               std::string_view existing_summary, std::uint64_t context_window,
                               bool is_auto);

// The transcript the summariser reads: the wrapped old summary, then "[label] text" per message.
std::string compaction_transcript(std::span<const db::Message* const> summarised,
                                  std::string_view existing_summary);

// The summary request for `model` over `messages` (summary_messages of the transcript).
records::Conversation summary_messages(std::string_view transcript);
records::ChatCompletionRequest summary_request(const records::Conversation& messages,
                                               std::string_view model);
// Its JSON body.
std::string summary_request_body(std::string_view model, std::string_view transcript);

// The trimmed summary of a 2xx reply body, or the parse or empty-content failure.
std::variant<std::string, CompactionFailure> summary_from_reply(std::string_view body);

// The share of `original_tokens` freed, 0 to 99.
double freed_percent(std::uint64_t original_tokens, std::uint64_t new_tokens);

// The request message that carries a stored summary right after the system prompt.
records::ChatCompletionMessage summary_system_message(std::string_view summary);

// One compaction run (steps in the README): noop, success and failure are emitted through
// `events` and returned; a storage error or a missing chat ends the run with CompactionError
// and no event. Runs on the caller's thread; holds no lock.
std::variant<CompactionResult, CompactionError> compact_chat_context(
    CompactionStore& store, const SummaryPoster& poster, const CompactionEventSink& events,
    const std::string& chat_id, std::string_view model, std::uint64_t context_window, bool is_auto);

}  // namespace quenlow::services::context
