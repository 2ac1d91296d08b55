#include "services/agent/run/agent_environment.h"

namespace quenlow::services::agent {

account::AccountClient account_client(const AgentEnvironment& env) {
  return account::AccountClient(env.session, env.http, env.emit);
}

}  // namespace quenlow::services::agent
