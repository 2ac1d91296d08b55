/*
 * Names a chat in two steps. give_first_message_title runs on the run's thread: it checks that the
 * chat still has a default title, stores and announces a title cut from the message, then hands
 * generate_chat_title to the environment's spawn. That task asks the model, cleans the answer and
 * swaps it in by naming the fallback it expects to replace. The TitleRequest carries everything
 * between the two steps, so the fallback stored and the one compared are the same text.
 */
#include "services/agent/preparation/chat_title.h"

#include <array>
#include <chrono>
#include <exception>

#include "db/queries.h"
#include "records/run_events.h"
#include "services/account/inference_client.h"
#include "support/text/trim.h"
#include "support/text/utf8.h"

namespace quenlow::services::agent {
namespace {

// Titles that count as not yet named. The first is also the fallback for a message with no usable
// text, so such a chat keeps qualifying for a title.
constexpr std::string_view kDefaultTitles[] = {"新对话", "Untitled"};
constexpr std::size_t kFallbackChars = 24;
// Exclusive: a generated title of 24 characters passes, one of 25 is dropped rather than cut.
constexpr std::size_t kGeneratedCharLimit = 25;
constexpr std::size_t kUserTextChars = 2000;
// Strings, not chars, because the curly quotes and the full stop take several bytes each in UTF-8.
constexpr std::array<std::string_view, 4> kTitleMarks = {"\"", "“", "”", "。"};
constexpr std::uint32_t kTitleMaxTokens = 50;
constexpr double kTitleTemperature = 0.3;
constexpr std::chrono::milliseconds kTitleConnectTimeout{10'000};
constexpr std::chrono::milliseconds kTitleTotalTimeout{120'000};

std::string_view drop_leading(std::string_view text, char c) {
  const std::size_t start = text.find_first_not_of(c);
  // A text made only of `c` has no start position, and substr(npos) would throw.
  return start == std::string_view::npos ? std::string_view() : text.substr(start);
}

// The first line that is not blank, trimmed; empty when there is none.
std::string_view first_text_line(std::string_view text) {
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (line.ends_with('\r')) line.remove_suffix(1);
    const std::string_view trimmed = text::trim(line);
    if (!trimmed.empty()) return trimmed;
    // The last line has no newline. Without this break, end + 1 would wrap to 0, nothing would be
    // removed and a blank last line would loop forever.
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return {};
}

// `text` without the runs of title marks at both ends.
std::string_view strip_marks(std::string_view text) {
  bool changed = true;
  // Marks can nest in any order, so passes repeat until one removes nothing. With “"标题"” the first
  // pass takes the curly quotes, the second the straight ones, and the third ends the loop.
  while (changed) {
    changed = false;
    for (std::string_view mark : kTitleMarks) {
      if (text.starts_with(mark)) {
        text.remove_prefix(mark.size());
        changed = true;
      }
      if (text.ends_with(mark)) {
        text.remove_suffix(mark.size());
        changed = true;
      }
    }
  }
  return text;
}

// The naming prompt and the message's first 2000 characters.
records::Conversation title_messages(const TitleRequest& request) {
  return {records::system_message(std::string(kTitlePrompt)),
          records::user_message(std::string(text::take_chars(request.user_text, kUserTextChars)))};
}

}  // namespace

std::string fallback_chat_title(std::string_view message) {
  std::string_view line = first_text_line(message);
  // Each marker gets one turn and spaces are not skipped in between: "## 修复" becomes "修复", while
  // "# - 修复" keeps its dash and becomes "- 修复".
  for (char lead : {'#', '>', '-', '*'}) line = drop_leading(line, lead);
  line = text::trim(line);
  if (line.empty()) return std::string(kDefaultTitles[0]);
  if (text::char_count(line) <= kFallbackChars) return std::string(line);
  // The ellipsis comes on top of the 24 characters, so a cut title has 25.
  return std::string(text::take_chars(line, kFallbackChars)) + "…";
}

std::optional<std::string> clean_generated_title(std::string_view answer) {
  const std::string_view title = text::trim(strip_marks(text::trim(answer)));
  if (title.empty() || text::char_count(title) >= kGeneratedCharLimit) return std::nullopt;
  return std::string(title);
}

void generate_chat_title(const account::AccountClient& client, const db::Pool& pool,
                         const records::EventEmitter& emit, const TitleRequest& request) {
  try {
    const records::Conversation messages = title_messages(request);
    const std::string body =
        account::InferenceClient(client).post({.messages = messages,
                                               .model = request.model,
                                               .max_tokens = kTitleMaxTokens,
                                               .stream = false,
                                               .temperature = kTitleTemperature},
                                              {.connect_timeout = kTitleConnectTimeout,
                                               .total_timeout = kTitleTotalTimeout,
                                               .refresh_on_401 = false});
    const std::optional<std::string> content = account::first_choice_content(body);
    if (!content) return;
    const std::optional<std::string> title = clean_generated_title(*content);
    if (!title) return;
    // Passing the fallback makes the replacement conditional; when it reports no change, no event
    // is sent and the front end keeps the title it has.
    if (!db::queries::replace_chat_title(pool, request.chat_id, request.fallback, *title)) return;
    records::emit(emit, records::ChatTitleUpdatedEvent{request.chat_id, *title});
  } catch (const std::exception&) {
    // Every failure leaves the fallback title in place.
  }
}

void give_first_message_title(RunState& run) {
  std::optional<db::Chat> chat;
  try {
    chat = db::queries::get_chat(run.env().pool, run.chat_id());
  } catch (const std::exception&) {
    return;
  }
  // A missing chat and one with any other title both stop here, before anything is written or
  // announced.
  if (!chat || std::ranges::find(kDefaultTitles, chat->title) == std::end(kDefaultTitles)) return;
  TitleRequest request{run.chat_id(), run.options().model, run.input().message,
                       fallback_chat_title(run.input().message)};
  try {
    db::queries::update_chat_title(run.env().pool, run.chat_id(), request.fallback);
  } catch (const std::exception&) {
    // The event is sent all the same.
  }
  // Sent before the task is spawned, so the fallback's event cannot arrive after that of the
  // generated title.
  records::emit(run, records::ChatTitleUpdatedEvent{run.chat_id(), request.fallback});
  const AgentEnvironment& env = run.env();
  // Without a spawner the fallback stays as the title.
  if (!env.spawn) return;
  // The task captures its own client, pool, emitter and request by value and no reference to
  // `run`, which may be gone when it executes. The request is moved last, after its fallback has
  // been used above.
  env.spawn([client = account_client(env), pool = env.pool, emit = env.emit,
             request = std::move(request)] { generate_chat_title(client, pool, emit, request); });
}

}  // namespace quenlow::services::agent
