// Test doubles of the scheduler's surroundings: a clock the test moves, and an agent-turn runner
// that records each turn and does what the test says instead of running the agent loop.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "services/scheduled_runs/agent_turn.h"
#include "services/scheduler/machine_time.h"
#include "support/time/rfc3339.h"
#include "support/wait_limit.h"

namespace quenlow::services::scheduler::testing {

// A clock that stands still until the test sets it; the machine's zone is UTC. Any thread.
class ManualTime final : public MachineTime {
 public:
  explicit ManualTime(std::string_view stamp) { set(stamp); }

  void set(std::string_view stamp) {
    std::lock_guard lock(mutex_);
    now_ = *timefmt::parse_rfc3339(stamp);
  }
  std::chrono::system_clock::time_point now() const override {
    std::lock_guard lock(mutex_);
    return now_;
  }
  ZoneRules local_zone() const override { return ZoneRules::fixed(0); }

 private:
  mutable std::mutex mutex_;
  std::chrono::system_clock::time_point now_;
};

// Records every turn, then answers what `behaviour` answers (none: the turn ends well). Any
// thread; `behaviour` is set before the first turn.
class FakeTurnRunner {
 public:
  using Behaviour = std::function<std::optional<std::string>(const AgentTurn& turn)>;

  Behaviour behaviour;

  std::shared_ptr<AgentTurnRunner> runner() {
    return std::make_shared<AgentTurnRunner>([this](const AgentTurn& turn) {
      {
        std::lock_guard lock(mutex_);
        turns_.push_back(turn);
      }
      started_.notify_all();
      return behaviour ? behaviour(turn) : std::nullopt;
    });
  }

  std::vector<AgentTurn> turns() const {
    std::lock_guard lock(mutex_);
    return turns_;
  }

  // Waits until `count` turns have started; false after the wait limit without them.
  bool wait_for_turns(std::size_t count) {
    std::unique_lock lock(mutex_);
    return started_.wait_for(lock, kWaitLimit, [&] { return turns_.size() >= count; });
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable started_;
  std::vector<AgentTurn> turns_;
};

}  // namespace quenlow::services::scheduler::testing
