// Test helper for the chat and agent commands: the command fixture with a runner that records
// the runs and compactions the commands settle instead of starting them, and quick ways to put
// rows into the database and to read it back through the sqlite3 shell.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "command_fixture.h"
#include "commands/agent_runner.h"
#include "db/pool.h"
#include "db/test_support.h"
#include "support/wait_limit.h"

namespace quenlow::commands {

// What one compaction was asked with.
struct RecordedCompaction {
  std::string chat_id;
  std::string model;
  std::uint64_t window = 0;
};

class ChatFixture : public CommandFixture {
 protected:
  ChatFixture() {
    auto runner = std::make_shared<AgentRunner>();
    runner->run = [this](core::App&, const db::Pool&, services::agent::AgentRunInput input) {
      std::lock_guard lock(mutex_);
      if (on_run_) on_run_(input);
      runs_.push_back(std::move(input));
      return run_result_;
    };
    runner->compact = [this](core::App&, const db::Pool&, const std::string& chat_id,
                             std::string_view model, std::uint64_t window)
        -> std::variant<services::context::CompactionResult, services::context::CompactionError> {
      std::lock_guard lock(mutex_);
      compactions_.push_back({chat_id, std::string(model), window});
      if (compaction_error_) return services::context::CompactionError{*compaction_error_};
      return services::context::CompactionResult{"noop", 16000, 16000, 0, false, std::nullopt};
    };
    app_.states().manage(runner);
  }
  // Every call has ended before what the runner records goes.
  ~ChatFixture() override { app_.shutdown(kWaitLimit); }

  db::Pool& pool() { return *app_.state<db::Pool>(); }
  std::filesystem::path db_file() const { return dir_ / "quenlow.db"; }

  // Runs SQL through the sqlite3 shell on the database file; its output.
  std::string sqlite(const std::string& sql) { return db::testing::run_sqlite3(db_file(), sql); }
  void exec(const std::string& sql) { pool().acquire()->execute(sql); }

  // A message of `role` with `parts` at `sequence`.
  void add_message(const std::string& chat_id, int sequence, const std::string& role,
                   const std::string& parts) {
    exec("INSERT INTO messages (message_id, chat_id, sequence, role, parts) VALUES ('" + chat_id +
         "-" + std::to_string(sequence) + "', '" + chat_id + "', " + std::to_string(sequence) +
         ", '" + role + "', '" + parts + "')");
  }

  std::vector<services::agent::AgentRunInput> runs() {
    std::lock_guard lock(mutex_);
    return runs_;
  }
  std::vector<RecordedCompaction> compactions() {
    std::lock_guard lock(mutex_);
    return compactions_;
  }

  std::mutex mutex_;  // guards what the runner records and answers
  std::vector<services::agent::AgentRunInput> runs_;
  std::vector<RecordedCompaction> compactions_;
  services::agent::AgentRunResult run_result_{true, "done"};
  std::optional<std::string> compaction_error_;
  std::function<void(const services::agent::AgentRunInput&)> on_run_;
};

}  // namespace quenlow::commands
