// confirm_plan: the stored plan marked confirmed, announced, then carried out by a run.
#include "commands/agent_runner.h"
#include "commands/chat.h"
#include "commands/chat_parts.h"
#include "commands/chat_state.h"
#include "commands/command_error.h"
#include "commands/stored_fallbacks.h"
#include "core/app.h"
#include "db/pool.h"
#include "db/queries.h"
#include "records/event_sink.h"
#include "records/run_events.h"

namespace quenlow::commands::chat {
namespace {

constexpr const char* kConfirmedText = "已确认计划，请开始执行";

}  // namespace

void confirm_plan(core::App& app, db::Pool& pool, const ConfirmPlanArgs& args) {
  const std::shared_ptr<const AgentRunner> runner = agent_runner(app);
  const std::optional<db::Chat> chat = db::queries::get_chat(pool, args.chat_id);
  if (!chat) throw CommandError(kChatNotFound);
  if (!chat->plan_json || chat->plan_json->empty()) throw CommandError("没有待确认的计划");
  const std::string& plan_json = *chat->plan_json;
  // The plan's text: the stored object's "content", else the stored text itself.
  const std::string plan = stored_plan_text(plan_json).value_or(plan_json);

  // The status is stored before the event, and both before the run, so a window that reloads
  // the chat on the event already sees "confirmed".
  db::queries::update_chat_plan(pool, args.chat_id, plan_json, "confirmed");
  records::emit(
      app, records::QuestPlanEvent{.chat_id = args.chat_id, .plan = plan, .status = "confirmed"});

  services::agent::AgentRunInput input;
  input.chat_id = args.chat_id;
  input.message = kConfirmedText;
  input.workspace_dir = chat_folder(pool, chat);
  services::agent::AgentRunOptions& options = input.options;
  options = services::agent::default_agent_run_options();
  options.model = model_or_default(pool, args.model);
  options.workspace_mode = chat->workspace_mode.value_or("quest");
  options.team_mode = chat->team_mode.value_or("agent");
  options.plan_status = "confirmed";
  options.confirmed_plan = plan;
  options.spec_enabled = true;
  options.goal_enabled = chat->goal_enabled.value_or(false);
  if (chat->goal_objective && !chat->goal_objective->empty()) {
    options.goal_objective = chat->goal_objective;
  }
  options.agent_id = chat->agent_id.value_or("");

  const services::agent::AgentRunResult result = runner->run(app, pool, std::move(input));
  if (!result.ok) throw CommandError(result.text);
}

}  // namespace quenlow::commands::chat
