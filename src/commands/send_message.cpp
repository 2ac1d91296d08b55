// send_message: everything one run of a chat needs that the loop does not settle itself (model,
// permission mode, folder, modes, plan, goal, media options, limits), the chat's mode choices
// stored, "/compact" as a compaction, else the run awaited. Trace lines in debug.log mark each
// step, so a stalled send can be located.
#include <charconv>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>

#include "commands/agent.h"
#include "commands/agent_runner.h"
#include "commands/chat_parts.h"
#include "commands/command_error.h"
#include "commands/stored_fallbacks.h"
#include "core/app.h"
#include "core/debug_log.h"
#include "db/pool.h"
#include "db/queries.h"
#include "services/permission/permission_mode.h"
#include "support/log/logger.h"
#include "support/text/trim.h"
#include "support/text/utf8.h"

namespace quenlow::commands::agent {
namespace {

using services::agent::AgentRunInput;
using services::agent::AgentRunOptions;

constexpr std::uint64_t kDefaultWindow = 256000;
constexpr std::uint64_t kDefaultGoalMaxTurns = 20;
constexpr const char* kExpertSwitchRefused = "专家团模式下无法直接切换到其他模式，请新建会话";

// Writes one trace line to debug.log in the application's data folder (nothing before set-up
// has set the folder).
class Trace {
 public:
  explicit Trace(const core::App& app)
      : file_(app.data_dir().empty() ? std::filesystem::path() : app.data_dir() / "debug.log") {}
  void operator()(std::string_view line) const {
    if (!file_.empty()) core::debug_log_to(file_, line);
  }

 private:
  std::filesystem::path file_;
};

bool non_empty(const std::optional<std::string>& text) {
  return text && !text->empty();
}

// Only decimal digits, after at most one "+", that fit 64 bits; anything else gives 20.
std::uint64_t goal_max_turns(const std::optional<std::string>& stored) {
  if (!stored) return kDefaultGoalMaxTurns;
  std::string_view digits = *stored;
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  if (digits.empty()) return kDefaultGoalMaxTurns;
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (error != std::errc() || end != digits.data() + digits.size()) return kDefaultGoalMaxTurns;
  return value;
}

std::optional<std::uint32_t> thinking_budget(const std::optional<records::ModelPrefs>& prefs) {
  if (!prefs || prefs->thinking_enabled != true) return std::nullopt;
  const std::optional<std::string>& level = prefs->thinking_level;
  if (level == "low") return 4096;
  if (level == "high") return 16384;
  return 8192;
}

// One message's modes, after the chat's stored ones and the expert-team rule.
struct Modes {
  std::string workspace_mode;
  std::string team_mode;
  bool spec_enabled = false;
  bool goal_enabled = false;
};

Modes settle_modes(db::Pool& pool, const SendMessageArgs& args,
                   const std::optional<db::Chat>& chat) {
  Modes modes;
  if (non_empty(args.mode)) {
    modes.workspace_mode = *args.mode;
  } else if (chat && non_empty(chat->workspace_mode)) {
    modes.workspace_mode = *chat->workspace_mode;
  } else {
    modes.workspace_mode = "chat";
  }
  if (args.quest && non_empty(args.quest->team_mode)) {
    modes.team_mode = *args.quest->team_mode;
  } else if (chat && non_empty(chat->team_mode)) {
    modes.team_mode = *chat->team_mode;
  } else {
    modes.team_mode = "agent";
  }

  // A chat of the expert team that has messages cannot leave its mode.
  if (chat && chat->team_mode == "experts" && modes.team_mode == "experts" &&
      non_empty(chat->workspace_mode) && *chat->workspace_mode != modes.workspace_mode) {
    std::int64_t count = 0;
    try {
      db::ConnectionRef db(pool);
      count = db->prepare("SELECT COUNT(*) FROM messages WHERE chat_id = $1")
                  .bind("$1", args.chat_id)
                  .fetch_one([](const db::Row& row) { return row.integer(0); });
    } catch (const std::exception&) {
      count = 0;  // a failed count counts as none
    }
    if (count >= 1) throw CommandError(kExpertSwitchRefused);
  }
  if (modes.team_mode == "experts" && modes.workspace_mode != "code") modes.team_mode = "agent";

  if (modes.workspace_mode == "code") {
    if (args.quest) {
      modes.spec_enabled = args.quest->spec_enabled;
      modes.goal_enabled = args.quest->goal_enabled;
    } else if (chat) {
      modes.spec_enabled = chat->spec_enabled.value_or(false);
      modes.goal_enabled = chat->goal_enabled.value_or(false);
    }
  }
  return modes;
}

// Runs `write` of the chat's state; a refused write fails the send with the database's text (a
// run with modes the chat does not keep, or a goal it lost, would mislead the next send).
template <typename Write>
void store_or_fail(std::string_view what, const std::string& chat_id, const Write& write) {
  try {
    write();
  } catch (const std::exception& error) {
    log::logger("quenlow::commands::agent")
        ->error("send_message: {} of chat {} not stored: {}", what, chat_id, error.what());
    throw;
  }
}

// What a send comes to: a compaction of the chat, or a run.
struct CompactionAsk {
  std::string model;
  std::uint64_t window = 0;
};
using SendPlan = std::variant<CompactionAsk, AgentRunInput>;

SendPlan settle_send(db::Pool& pool, const SendMessageArgs& args, const Trace& trace) {
  trace("send_message ENTER chat=" + args.chat_id +
        " content=" + std::string(text::take_chars(args.content, 60)));

  const std::string model = chat::model_or_default(pool, args.model);
  trace("send_message model resolved");
  const std::string permission_mode =
      chat::setting_or_none(pool, "permission_mode").value_or("default");

  trace("send_message pre get_chat");
  const std::optional<db::Chat> chat = db::queries::get_chat(pool, args.chat_id);
  trace("send_message post get_chat");

  AgentRunInput input;
  input.chat_id = args.chat_id;
  input.message = args.content;
  input.images = args.images;
  input.workspace_dir = chat::chat_folder(pool, chat);

  const Modes modes = settle_modes(pool, args, chat);
  AgentRunOptions& options = input.options;
  options = services::agent::default_agent_run_options();
  if (chat && non_empty(chat->goal_objective)) {
    options.goal_objective = chat->goal_objective;
  } else if (modes.goal_enabled) {
    options.goal_objective = args.content;
  }
  options.plan_status = chat && chat->plan_status ? *chat->plan_status : "none";
  if (chat && non_empty(chat->plan_json) && options.plan_status == "confirmed" &&
      modes.workspace_mode == "code") {
    options.confirmed_plan = chat::stored_plan_text(*chat->plan_json).value_or(*chat->plan_json);
  }

  // The chat stores goal off while plan-first is on; the run gets both switches as settled.
  trace("send_message pre set_chat_quest_options");
  store_or_fail("the modes", args.chat_id, [&] {
    db::queries::set_chat_quest_options(pool, args.chat_id, modes.workspace_mode, modes.team_mode,
                                        modes.spec_enabled,
                                        modes.goal_enabled && !modes.spec_enabled);
  });
  trace("send_message post set_chat_quest_options");
  if (modes.goal_enabled && (!chat || !chat->goal_objective)) {
    store_or_fail("the goal", args.chat_id,
                  [&] { db::queries::set_chat_goal_objective(pool, args.chat_id, args.content); });
  }

  const std::optional<records::ModelPrefs>& prefs = args.model_prefs;
  // The composer's window as given, zero included.
  const std::uint64_t window =
      prefs && prefs->context_tokens ? *prefs->context_tokens : kDefaultWindow;
  if (text::trim(args.content) == "/compact") return CompactionAsk{model, window};

  options.model = model;
  options.context_window = window;
  options.temperature = prefs ? prefs->temperature : std::nullopt;
  options.workspace_mode = modes.workspace_mode;
  options.team_mode = modes.team_mode;
  options.poster_type = args.poster_type.value_or("");
  options.image_type = args.image_type.value_or("");
  options.image_model = args.image_model.value_or("");
  const std::optional<records::QuestOptions>& quest = args.quest;
  if (quest && non_empty(quest->video_sub_mode)) options.video_sub_mode = *quest->video_sub_mode;
  if (quest && non_empty(quest->video_model)) options.video_model = *quest->video_model;
  if (quest && non_empty(quest->music_sub_mode)) options.music_sub_mode = *quest->music_sub_mode;
  if (quest && non_empty(quest->music_model)) options.music_model = *quest->music_model;
  options.agent_id = chat ? chat->agent_id.value_or("") : "";
  options.thinking_budget = thinking_budget(prefs);
  options.goal_max_turns = goal_max_turns(chat::setting_or_none(pool, "goal_max_turns"));
  options.stream = prefs ? prefs->streaming.value_or(true) : true;
  options.multimodal = prefs ? prefs->multimodal.value_or(true) : true;
  options.spec_enabled = modes.spec_enabled;
  options.goal_enabled = modes.goal_enabled;
  options.permission_mode = services::permission::parse_permission_mode(permission_mode);
  return input;
}

}  // namespace

void send_message(core::App& app, db::Pool& pool, const SendMessageArgs& args) {
  if (!db::queries::get_chat(pool, args.chat_id)) throw CommandError(kChatNotFound);
  const std::shared_ptr<const AgentRunner> runner = agent_runner(app);
  const Trace trace(app);
  SendPlan plan = settle_send(pool, args, trace);
  if (auto* compaction = std::get_if<CompactionAsk>(&plan)) {
    auto outcome = runner->compact(app, pool, args.chat_id, compaction->model, compaction->window);
    if (auto* error = std::get_if<services::context::CompactionError>(&outcome)) {
      throw CommandError(error->message);
    }
    return;  // any result kind answers null
  }
  trace("send_message pre run_agent_loop");
  const services::agent::AgentRunResult result =
      runner->run(app, pool, std::get<AgentRunInput>(std::move(plan)));
  if (!result.ok) {
    trace("send_message run_agent_loop ERR: " + result.text);
    throw CommandError(result.text);
  }
  trace("send_message run_agent_loop OK");
}

}  // namespace quenlow::commands::agent
