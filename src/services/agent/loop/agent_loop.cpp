/*
 * Runs one AgentRun and turns its ending into a result value; an AgentError becomes the error text
 * alone, while other exceptions are logged as well.
 */
#include "services/agent/loop/agent_loop.h"

#include <exception>

#include "services/agent/loop/agent_run.h"
#include "services/agent/run/agent_error.h"
#include "support/log/logger.h"

namespace quenlow::services::agent {

AgentRunResult run_agent_loop(const AgentEnvironment& env, AgentRunInput input) {
  try {
    // Construction sits inside the try, so a constructor that throws also gives a failed result.
    AgentRun run(env, std::move(input));
    return {true, run.run()};
  } catch (const AgentError& error) {
    return {false, error.what()};
  } catch (const std::exception& error) {
    log::logger("quenlow::services::agent")->warn("run_agent_loop failed: {}", error.what());
    return {false, error.what()};
  }
}

}  // namespace quenlow::services::agent
