// What the agent loop needs of the rest of the program, passed in so that tests run the loop
// against a temp database and the loopback fake without a window.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include "db/pool.h"
#include "records/event_sink.h"
#include "services/account/account_client.h"
#include "services/account/account_session.h"
#include "services/agent/run/reflection_trigger.h"
#include "services/agent/run/running_loops.h"

namespace quenlow::http {
class Client;
}

namespace quenlow::services::account {
class InferenceClient;
}

namespace quenlow::services::permission {
class PermissionResponders;
}

namespace quenlow::services::indexer {
class IndexerState;
}

namespace quenlow::services::agent {

class KnowledgeSource;
class McpTools;
class SkillSource;

using records::EventEmitter;

// Receives the plain "run_agent_loop …" trace lines (the shell passes core::debug_log).
using TraceSink = std::function<void(std::string_view line)>;
// One indexing pass of a workspace folder; returns when it is done (or at once while another
// pass runs). Its failures are the caller's to drop.
using IndexWorkspace = std::function<void(const std::filesystem::path& workspace_dir)>;
// Starts a detached, tracked background task; false when it could not be started.
using SpawnTask = std::function<bool(std::function<void()> task)>;

struct AgentEnvironment {
  db::Pool pool;
  std::shared_ptr<account::AccountSession> session;  // the account session
  std::shared_ptr<RunningLoops> loops;               // the running-loop registry
  EventEmitter emit;                                 // events to every window
  TraceSink trace;                                   // none: trace lines are dropped
  std::optional<std::filesystem::path> data_dir;     // request dumps go here; none: no dumps
  std::shared_ptr<const http::Client> http;          // none: a client with default settings
  std::shared_ptr<const SkillSource> skills;         // none: the skill folders as they lie
  std::shared_ptr<const KnowledgeSource> knowledge;  // none: the knowledge catalogue
  IndexWorkspace index_workspace;                    // none: quest and code runs refresh nothing
  SpawnTask spawn;                                   // none: no background task is started
  // The pending permission questions; none: a question cannot be asked and the call is refused.
  std::shared_ptr<permission::PermissionResponders> permissions{};
  std::shared_ptr<const McpTools> mcp{};  // the connected MCP servers; none: no MCP tools
  std::shared_ptr<indexer::IndexerState> indexer{};  // handed to the tools; none: no index state
  StartReflection reflect{};  // starts a chat's reflection; none: the check after a run is skipped
};

// The account-server client of runs in `env`: its session, HTTP client and emitter.
account::AccountClient account_client(const AgentEnvironment& env);
// The model's client over that one (services/account/inference_client.h).
account::InferenceClient inference_client(const AgentEnvironment& env);

}  // namespace quenlow::services::agent
