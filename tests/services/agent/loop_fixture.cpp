/*
 * Builds the surroundings for agent-loop tests and turns what a run leaves behind into plain
 * values to compare. The constructor opens a database in a temp folder, creates one chat, wires an
 * environment to the recorders and signs the session in to the fake server. run() sends a message
 * through that environment; events, trace lines, stored rows and recorded requests are then read
 * back as copies. Event and trace recorders each have their own mutex, since background tasks may
 * write while a test reads.
 */
#include "services/agent/loop_fixture.h"

#include "db/init/init_db.h"
#include "db/queries.h"
#include "support/wait_limit.h"

namespace quenlow::services::agent::testing {

EventEmitter EventLog::emitter() {
  // The views are copied into strings because they need not outlive the call. The lambda keeps a
  // bare pointer to this log, so the log has to outlive each emitter it hands out.
  return [this](std::string_view name, std::string_view payload) {
    std::lock_guard lock(mutex_);
    events_.push_back({std::string(name), std::string(payload)});
    changed_.notify_all();
  };
}

std::vector<Event> EventLog::all() const {
  std::lock_guard lock(mutex_);
  return events_;
}

std::vector<std::string> EventLog::payloads(std::string_view name) const {
  std::vector<std::string> out;
  for (const Event& event : all()) {
    if (event.name == name) out.push_back(event.payload);
  }
  return out;
}

bool EventLog::wait_for(const std::function<bool(const std::vector<Event>&)>& done,
                        std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  // The predicate runs with mutex_ held: it must look only at the vector it is given, as calling
  // all() or payloads() on the same log from inside it would lock the mutex twice.
  return changed_.wait_for(lock, timeout, [&] { return done(events_); });
}

std::string text_chunk(const std::string& chat_id, const std::string& content) {
  return R"({"chat_id":")" + chat_id + R"(","content":")" + content +
         R"(","reasoning":null,"done":false,"usage":null})";
}

LoopTest::LoopTest()
    : pool_(db::init::init_db(dir_.path())),
      chat_id_(db::queries::create_chat(pool_, std::nullopt, std::nullopt, std::nullopt).id),
      env_{pool_,
           session_,
           loops_,
           events_.emitter(),
           [this](std::string_view line) {
             std::lock_guard lock(trace_mutex_);
             traces_.emplace_back(line);
           },
           dir_.path(),
           nullptr,
           nullptr,
           nullptr,
           nullptr,
           nullptr,
           permissions_,
           nullptr} {
  session_->set({server_.base_url() + "/", "access-1", "refresh-1", "alice"});
}

AgentRunResult LoopTest::run(const std::string& message, AgentRunOptions options) {
  return run_agent_loop(env_, {chat_id_, message, std::nullopt, dir_.path(), std::move(options)});
}

std::vector<std::string> LoopTest::rows() const {
  std::vector<std::string> out;
  for (const db::Message& row : db::queries::get_messages(pool_, chat_id_)) {
    out.push_back(std::to_string(row.sequence) + " " + row.role + " " + row.parts);
  }
  return out;
}

std::vector<fakes::RecordedRequest> LoopTest::inference_requests() const {
  std::vector<fakes::RecordedRequest> out;
  for (const fakes::RecordedRequest& request : server_.requests()) {
    if (request.path == fakes::account::kInferencePath) out.push_back(request);
  }
  return out;
}

std::vector<nlohmann::json> LoopTest::inference_bodies() const {
  std::vector<nlohmann::json> out;
  for (const fakes::RecordedRequest& request : inference_requests()) {
    // A body that did not parse becomes a JSON null instead of being dropped, so indexes still
    // match inference_requests().
    out.push_back(request.json.value_or(nlohmann::json()));
  }
  return out;
}

void LoopTest::track_background_tasks() {
  env_.spawn = [this](std::function<void()> task) { return background_.spawn(std::move(task)); };
}

bool LoopTest::wait_for_background_tasks() const {
  return background_.wait_for(kWaitLimit);
}

std::vector<std::string> LoopTest::traces() const {
  std::lock_guard lock(trace_mutex_);
  return traces_;
}

}  // namespace quenlow::services::agent::testing
