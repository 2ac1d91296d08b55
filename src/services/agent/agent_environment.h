// What the agent loop needs of the rest of the program, passed in so that tests run the loop
// against a temp database and the loopback fake without a window.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include "app/state/account_session.h"
#include "app/state/running_loops.h"
#include "db/pool.h"
#include "services/agent/event_sink.h"

namespace quenlow::http {
class Client;
}

namespace quenlow::services::agent {

class RunStages;

// Receives the plain "run_agent_loop …" trace lines (the shell passes app::debug_log).
using TraceSink = std::function<void(std::string_view line)>;

struct AgentEnvironment {
  db::Pool pool;
  std::shared_ptr<app::AccountSession> session;   // the account session
  std::shared_ptr<app::RunningLoops> loops;       // the running-loop registry
  EventEmitter emit;                              // events to every window
  TraceSink trace;                                // none: trace lines are dropped
  std::optional<std::filesystem::path> data_dir;  // request dumps go here; none: no dumps
  std::shared_ptr<const http::Client> http;       // none: a client with default settings
  std::shared_ptr<RunStages> stages;              // none: the text-only stages
};

}  // namespace quenlow::services::agent
