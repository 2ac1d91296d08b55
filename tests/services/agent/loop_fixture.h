// A run's surroundings for the agent-loop tests: a temp data folder with its database and one
// chat, the loopback account-server fake with a signed-in session, and recorders for events
// and trace lines.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "db/pool.h"
#include "db/test_support.h"
#include "fakes/account_server.h"
#include "services/agent/loop/agent_loop.h"
#include "services/permission/permission_responders.h"
#include "support/runtime/task_group.h"
#include "support/runtime/task_pool.h"
#include "support/wait_limit.h"

namespace quenlow::services::agent::testing {

struct Event {
  std::string name;
  std::string payload;
};

// Collects events from any thread; tests wait on it instead of sleeping.
class EventLog {
 public:
  EventEmitter emitter();
  std::vector<Event> all() const;
  // The payloads of `name`, in order.
  std::vector<std::string> payloads(std::string_view name) const;
  // Waits until `done` holds for the events so far; false after `timeout`.
  bool wait_for(const std::function<bool(const std::vector<Event>&)>& done,
                std::chrono::milliseconds timeout = kWaitLimit) const;

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::vector<Event> events_;
};

// {"chat_id","content","reasoning":null,"done":false,"usage":null}
std::string text_chunk(const std::string& chat_id, const std::string& content);

class LoopTest : public ::testing::Test {
 protected:
  LoopTest();

  // Runs one turn of the chat with `message`.
  AgentRunResult run(const std::string& message, AgentRunOptions options = {});
  // The chat's stored rows as "sequence role parts".
  std::vector<std::string> rows() const;
  // The inference request bodies the fake received, parsed.
  std::vector<nlohmann::json> inference_bodies() const;
  std::vector<fakes::RecordedRequest> inference_requests() const;
  std::vector<std::string> traces() const;
  // From now on the runs start their background tasks (title, chat copy, reflection check) on
  // a tracked pool; by default they start none.
  void track_background_tasks();
  // Waits for the background tasks started so far; false after 10 s.
  bool wait_for_background_tasks() const;

  db::testing::TempDir dir_;
  db::Pool pool_;
  std::string chat_id_;
  fakes::FakeServer server_;
  std::shared_ptr<services::account::AccountSession> session_ =
      std::make_shared<services::account::AccountSession>();
  std::shared_ptr<RunningLoops> loops_ = std::make_shared<RunningLoops>();
  std::shared_ptr<permission::PermissionResponders> permissions_ =
      std::make_shared<permission::PermissionResponders>();
  EventLog events_;
  mutable std::mutex trace_mutex_;
  std::vector<std::string> traces_;
  AgentEnvironment env_;
  // Last, so the background tasks end before anything they use goes.
  runtime::TaskPool task_pool_;
  runtime::TaskGroup background_{task_pool_};
};

}  // namespace quenlow::services::agent::testing
