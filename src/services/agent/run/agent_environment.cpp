/*
 * Builds a fresh client on each call; the inference client is layered over an account client of
 * its own from the same environment.
 */
#include "services/agent/run/agent_environment.h"

#include "services/account/inference_client.h"

namespace quenlow::services::agent {

account::AccountClient account_client(const AgentEnvironment& env) {
  return account::AccountClient(env.session, env.http, env.emit);
}

account::InferenceClient inference_client(const AgentEnvironment& env) {
  return account::InferenceClient(account_client(env));
}

}  // namespace quenlow::services::agent
