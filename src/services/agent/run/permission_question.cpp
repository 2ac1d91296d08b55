/*
 * Decides whether a tool call may run. The fixed rules come first, and only their kAsk answer
 * leads to a question. For that, an intent sentence is prepared, the sending half of a one-shot
 * channel is registered under a fresh id, an event carries the id to the user, and the run's
 * thread blocks on the receiving half. An answer, a dropped channel or a cancellation ends the
 * wait, and only the answer true lets the call through.
 */
#include "services/agent/run/permission_question.h"

#include <exception>
#include <nlohmann/json.hpp>
#include <utility>

#include "records/run_events.h"
#include "services/account/inference_client.h"
#include "services/permission/permission_gate.h"
#include "services/permission/permission_responders.h"
#include "services/permission/permission_store.h"
#include "support/json/json.h"
#include "support/log/logger.h"
#include "support/runtime/oneshot.h"
#include "support/text/trim.h"
#include "support/text/utf8.h"
#include "support/uuid/uuid.h"

namespace quenlow::services::agent {
namespace {

constexpr std::size_t kIntentFromReplyChars = 300;
constexpr std::uint32_t kIntentMaxTokens = 200;
constexpr double kIntentTemperature = 0.3;

// The question's entry, removed from the map on every way out of the wait.
class QuestionEntry {
 public:
  QuestionEntry(permission::PermissionResponders& responders, std::string id)
      : responders_(responders), id_(std::move(id)) {}
  // A copy would remove the entry at its own destruction, while the original is still waiting.
  QuestionEntry(const QuestionEntry&) = delete;
  QuestionEntry& operator=(const QuestionEntry&) = delete;
  ~QuestionEntry() { responders_.take(id_); }

 private:
  // A plain reference: the environment's shared pointer has to keep the map alive until the entry
  // is gone.
  permission::PermissionResponders& responders_;
  std::string id_;
};

bool ask_user(const PermissionCheck& check) {
  const std::string& command = tools::named_command(check.call.args.subject).command;
  // Worked out before the entry exists, because it may need a model request; the user sees the
  // question only once the sentence is ready.
  std::string intent =
      permission_intent(check.env, check.model, check.reply_text, command, check.token);
  const std::shared_ptr<permission::PermissionResponders>& responders = check.env.permissions;
  if (!responders) return false;

  auto [sender, receiver] = runtime::oneshot<bool>();
  const std::string id = uuid::new_v4();
  // Registered before the event goes out, since an answer may follow the event at once and needs
  // to find the sender under this id.
  responders->insert(id, {std::string(check.chat_id), check.call.name, std::move(sender)});
  // Created right after the insert, so the entry is also removed when the emit or the wait throws.
  const QuestionEntry entry(*responders, id);
  records::emit(check.env.emit,
                records::PermissionRequestPayload{std::string(check.chat_id), check.call.name, id,
                                                  command, std::move(intent)});

  const runtime::RecvResult<bool> answer = receiver.recv(check.token);
  if (answer) return *answer;
  const auto logger = log::logger("quenlow::services::agent");
  if (answer.error() == runtime::RecvError::kCancelled) {
    logger->warn("Permission wait cancelled for tool: {}", check.call.name);
  } else {
    logger->warn("Permission channel dropped for tool: {}", check.call.name);
  }
  return false;
}

}  // namespace

bool check_tool_permission(const PermissionCheck& check) {
  const tools::NamedCommand& named = tools::named_command(check.call.args.subject);
  const permission::PermissionDecision decision = permission::decide_tool_permission(
      check.mode, check.call.name, named.command,
      [&check] {
        // Passed as a callable, so the database is read only if the rules come to need the chat's
        // earlier answer.
        return permission::has_always_allow(check.env.pool, check.chat_id, check.call.name);
      },
      {.working_dir = text::to_utf8_lossy(check.workspace_dir.string()), .cwd = named.cwd});
  switch (decision) {
    case permission::PermissionDecision::kAllow:
      return true;
    case permission::PermissionDecision::kRefuse:
      return false;
    case permission::PermissionDecision::kAsk:
      return ask_user(check);
  }
  // Reached only by a value outside the cases above, which counts as a refusal.
  return false;
}

std::string permission_intent(const AgentEnvironment& env, std::string_view model,
                              std::string_view reply_text, std::string_view command,
                              const runtime::CancellationToken& token) {
  const std::string_view written = text::trim(reply_text);
  // The model's own words need no request. The cut counts characters, not bytes, so Chinese text
  // is not split inside a character.
  if (!written.empty()) return std::string(text::take_chars(written, kIntentFromReplyChars));
  if (!env.session || !env.session->signed_in()) return std::string(kFallbackIntent);
  try {
    const records::Conversation messages = {
        records::system_message(std::string(kIntentSystemPrompt)),
        records::user_message(std::string(command))};
    const std::string body = inference_client(env).post(
        {.messages = messages,
         .model = model,
         .max_tokens = kIntentMaxTokens,
         .stream = false,
         .temperature = kIntentTemperature},
        {.connect_timeout = kIntentConnectTimeout, .total_timeout = kIntentTotalTimeout}, token);
    // A body without content becomes an empty text and ends at the fallback, as a blank answer
    // does.
    const std::string intent = account::first_choice_content(body).value_or("");
    const std::string_view trimmed = text::trim(intent);
    if (!trimmed.empty()) return std::string(trimmed);
  } catch (const std::exception&) {
    // A failed, refused or cancelled request shows the fallback.
  }
  return std::string(kFallbackIntent);
}

}  // namespace quenlow::services::agent
