// How the commands that start an agent run or a compaction reach the agent loop: a shared state
// that set-up registers over the real loop (loop_agent_runner()), and that tests register as one
// that records what each command settled instead of running it. The commands find it through
// the application handle (agent_runner(app)), so it is no parameter of theirs.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <variant>

#include "services/agent/loop/agent_loop.h"
#include "services/context/compaction.h"

namespace quenlow::core {
class App;
}

namespace quenlow::db {
class Pool;
}

namespace quenlow::commands {

struct AgentRunner {
  static constexpr std::string_view kStateName = "agentRunner";

  // Runs one turn and returns when it has ended. Blocking, on the command's thread.
  using Run = std::function<services::agent::AgentRunResult(core::App& app, const db::Pool& pool,
                                                            services::agent::AgentRunInput input)>;
  // One manual compaction of the chat. Blocking, on the command's thread.
  using Compact = std::function<
      std::variant<services::context::CompactionResult, services::context::CompactionError>(
          core::App& app, const db::Pool& pool, const std::string& chat_id, std::string_view model,
          std::uint64_t context_window)>;

  Run run;
  Compact compact;
};

// The runner over run_agent_loop and compact_chat_context with the application's environment.
std::shared_ptr<AgentRunner> loop_agent_runner();

// The registered runner; throws CommandError when none is registered. Any thread.
std::shared_ptr<const AgentRunner> agent_runner(const core::App& app);

}  // namespace quenlow::commands
