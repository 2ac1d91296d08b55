/*
 * Answers knowledge requests for one workspace folder, reading what is on disk or starting a
 * generation. The read commands turn the caller's string into a path through workspace_of and
 * compute their answer before returning. The generation is instead handed an environment built
 * from the app and a callback that puts its work on the app's task runner. The table binds the
 * command names to these functions.
 */
#include "commands/knowledge.h"

#include <filesystem>
#include <optional>
#include <system_error>

#include "core/app.h"
#include "core/command.h"
#include "services/account/account_session.h"
#include "services/agent_files/workspace_layout.h"
#include "services/context/regular_file.h"
#include "services/knowledge/generation.h"
#include "services/knowledge/generation_task.h"
#include "support/text/trim.h"

namespace quenlow::commands::knowledge {
namespace {

namespace fs = std::filesystem;

fs::path workspace_of(const WorkspaceArgs& args) {
  return fs::path(std::string(text::trim(args.workspace)));
}

// Generations of `app`: its account session, events to every window, its shutdown token.
services::knowledge::KnowledgeEnvironment knowledge_environment(core::App& app) {
  // The lambda holds app by reference and is copied into both the account client and the
  // environment, so app must outlive the generation that uses them.
  records::EventEmitter emit = [&app](std::string_view event, std::string_view payload) {
    app.emit(event, payload);
  };
  return {services::account::AccountClient(app.state<services::account::AccountSession>(), nullptr,
                                           emit),
          emit, app.shutdown_token()};
}

}  // namespace

constexpr core::CommandSpec kCommands[] = {
    core::command<&get_knowledge_status>("get_knowledge_status", core::kAsync),
    core::command<&read_knowledge_wiki>("read_knowledge_wiki", core::kAsync),
    core::command<&list_knowledge_cards>("list_knowledge_cards", core::kAsync),
    core::command<&generate_knowledge>("generate_knowledge", core::kAsync),
};

KnowledgeStatus get_knowledge_status(const WorkspaceArgs& args) {
  const fs::path workspace = workspace_of(args);
  // The error_code overload turns a failed lookup into false instead of an exception. The file's
  // text is not looked at, so wiki_exists can be true while read_knowledge_wiki still throws, for
  // instance when the text is not UTF-8.
  std::error_code error;
  return {services::knowledge::list_cards(workspace).size(),
          fs::is_regular_file(services::agent_files::knowledge_wiki_path(workspace), error)};
}

std::string read_knowledge_wiki(const WorkspaceArgs& args) {
  std::optional<std::string> text = services::context::read_regular_text(
      services::agent_files::knowledge_wiki_path(workspace_of(args)));
  if (!text) throw services::knowledge::Error(std::string(kNoWikiError));
  return std::move(*text);
}

std::vector<services::knowledge::CardSummary> list_knowledge_cards(const WorkspaceArgs& args) {
  return services::knowledge::list_cards(workspace_of(args));
}

void generate_knowledge(core::App& app, [[maybe_unused]] db::Pool& pool,
                        services::knowledge::KnowledgeState& state, const WorkspaceArgs& args) {
  // The workspace string is passed on as given, without workspace_of.
  services::knowledge::start_knowledge_generation(
      knowledge_environment(app), state, args.workspace,
      [&app](std::function<void()> task) { return app.spawn(std::move(task)); });
}

std::span<const core::CommandSpec> command_table() {
  return kCommands;
}

}  // namespace quenlow::commands::knowledge
