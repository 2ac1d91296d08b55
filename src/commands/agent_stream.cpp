// run_agent_stream: a plain chat run with the caller's text, model, permission mode and folder;
// no setting, row, mode or preference is read or written here.
#include <filesystem>
#include <string>

#include "commands/agent.h"
#include "commands/agent_runner.h"
#include "commands/chat_state.h"
#include "commands/command_error.h"
#include "services/permission/permission_mode.h"

namespace quenlow::commands::agent {

std::string run_agent_stream(core::App& app, db::Pool& pool, const RunAgentStreamArgs& args) {
  const std::shared_ptr<const AgentRunner> runner = agent_runner(app);
  services::agent::AgentRunInput input;
  input.chat_id = args.chat_id;
  input.message = args.message;
  input.images = args.images;
  input.workspace_dir = args.workspace_dir ? std::filesystem::path(*args.workspace_dir)
                                           : chat::current_dir_or_empty();
  input.options = services::agent::default_agent_run_options();
  input.options.model = args.model.value_or("deepseek-v4-flash");
  input.options.permission_mode =
      services::permission::parse_permission_mode(args.permission_mode.value_or(""));
  services::agent::AgentRunResult result = runner->run(app, pool, std::move(input));
  if (!result.ok) throw CommandError(result.text);
  return std::move(result.text);
}

}  // namespace quenlow::commands::agent
