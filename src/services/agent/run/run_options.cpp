/*
 * Hands out a fresh options record with the header's default values.
 */
#include "services/agent/run/run_options.h"

namespace quenlow::services::agent {

AgentRunOptions default_agent_run_options() {
  return AgentRunOptions{};
}

}  // namespace quenlow::services::agent
