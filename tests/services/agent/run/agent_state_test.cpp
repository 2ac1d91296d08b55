#include "services/agent/run/agent_state.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "support/wait_limit.h"

namespace quenlow::services::agent {
namespace {

class Registry : public testing::Test {
 protected:
  RunRegistration register_run(const std::string& chat_id) {
    return RunRegistration(loops_, chat_id,
                           [this](std::string_view line) { traces_.emplace_back(line); });
  }

  std::shared_ptr<RunningLoops> loops_ = std::make_shared<RunningLoops>();
  std::vector<std::string> traces_;
};

TEST_F(Registry, AControlWithoutARunNamesTheChat) {
  EXPECT_EQ(send_agent_control(*loops_, "c1", Interrupt{}),
            std::optional<std::string>("No running agent for chat: c1"));
}

TEST_F(Registry, RegistrationTracesTheLockAndRemovalTakesOnlyItsOwnEntry) {
  {
    RunRegistration first = register_run("c1");
    EXPECT_EQ(traces_, (std::vector<std::string>{"run_agent_loop pre states lock",
                                                 "run_agent_loop post states lock"}));
    RunRegistration second = register_run("c1");
    EXPECT_TRUE(first.token().is_cancelled());
    EXPECT_FALSE(second.token().is_cancelled());
    first.release();
    EXPECT_EQ(loops_->size(), 1U);
    EXPECT_EQ(send_agent_control(*loops_, "c1", SetModel{"m"}), std::nullopt);
    EXPECT_EQ(second.take_controls().model, std::optional<std::string>("m"));
  }
  EXPECT_EQ(loops_->size(), 0U);
}

// Each kind of control has its slot: the later of two model changes counts, and a model change
// followed by a mode change keeps both.
TEST_F(Registry, EachKindKeepsItsLatestControl) {
  RunRegistration run = register_run("c1");
  EXPECT_TRUE(run.take_controls().empty());
  send_agent_control(*loops_, "c1", SetModel{"a"});
  send_agent_control(*loops_, "c1", SetModel{"b"});
  send_agent_control(*loops_, "c1", SetPermissionMode{permission::PermissionMode::kPlan});
  const PendingControls taken = run.take_controls();
  EXPECT_EQ(taken.model, std::optional<std::string>("b"));
  EXPECT_EQ(taken.mode,
            std::optional<permission::PermissionMode>(permission::PermissionMode::kPlan));
  EXPECT_FALSE(taken.interrupt);
  EXPECT_TRUE(run.take_controls().empty());
  EXPECT_FALSE(run.token().is_cancelled());

  send_agent_control(*loops_, "c1", Interrupt{});
  EXPECT_TRUE(run.take_controls().interrupt);
  EXPECT_TRUE(run.token().is_cancelled());
}

TEST_F(Registry, AnInterruptAlsoCancelsTheToken) {
  RunRegistration run = register_run("c1");
  RunRegistration other = register_run("c2");
  EXPECT_EQ(send_agent_control(*loops_, "c1", Interrupt{}), std::nullopt);
  EXPECT_TRUE(run.token().is_cancelled());
  EXPECT_FALSE(other.token().is_cancelled());
}

// A run knows whether a newer run of its chat cancelled it or an interrupt did.
TEST_F(Registry, AReplacedRunKnowsItWasReplaced) {
  RunRegistration first = register_run("c1");
  RunRegistration stopped = register_run("c2");
  EXPECT_FALSE(first.replaced());
  EXPECT_EQ(send_agent_control(*loops_, "c2", Interrupt{}), std::nullopt);
  RunRegistration second = register_run("c1");
  EXPECT_TRUE(first.replaced());
  EXPECT_TRUE(first.token().is_cancelled());
  EXPECT_FALSE(second.replaced());
  EXPECT_TRUE(stopped.token().is_cancelled());
  EXPECT_FALSE(stopped.replaced());
}

// A stop sent while a run is announced (its command accepted, the run not registered yet) is the
// run's: it registers cancelled. Other chats and later runs are untouched.
TEST_F(Registry, AStopWhileARunIsAnnouncedIsKeptForIt) {
  std::shared_ptr<void> announced = loops_->announce("c1");
  std::shared_ptr<void> elsewhere = loops_->announce("c2");
  EXPECT_EQ(send_agent_control(*loops_, "c1", SetModel{"m"}),
            std::optional<std::string>("No running agent for chat: c1"));
  EXPECT_EQ(send_agent_control(*loops_, "c1", Interrupt{}), std::nullopt);
  {
    RunRegistration stopped = register_run("c1");
    RunRegistration other = register_run("c2");
    EXPECT_TRUE(stopped.token().is_cancelled());
    EXPECT_FALSE(other.token().is_cancelled());
  }
  announced.reset();

  // The registration took the announcement: the chat's next run starts afresh.
  std::shared_ptr<void> next = loops_->announce("c1");
  {
    RunRegistration running = register_run("c1");
    EXPECT_FALSE(running.token().is_cancelled());
  }
  next.reset();

  // A call that ended without a run (a refused send, a compaction) leaves nothing to stop.
  loops_->announce("c1").reset();
  EXPECT_EQ(send_agent_control(*loops_, "c1", Interrupt{}),
            std::optional<std::string>("No running agent for chat: c1"));
  EXPECT_FALSE(register_run("c1").token().is_cancelled());
}

TEST_F(Registry, ARunThatReplacesAnotherWaitsUntilItsEndingIsStored) {
  RunRegistration first = register_run("c1");
  RunRegistration second = register_run("c1");
  std::atomic<bool> released{false};
  std::future<bool> waited = std::async(std::launch::async, [&] {
    const bool ended = second.wait_for_replaced_run(kWaitLimit);
    EXPECT_TRUE(released.load());
    return ended;
  });
  EXPECT_EQ(waited.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
  released = true;
  first.release();
  EXPECT_TRUE(waited.get());

  // A run without a predecessor does not wait; a predecessor that never ends holds it only
  // for the bound.
  RunRegistration alone = register_run("c2");
  EXPECT_TRUE(alone.wait_for_replaced_run(kWaitLimit));
  RunRegistration after = register_run("c2");
  EXPECT_FALSE(after.wait_for_replaced_run(std::chrono::milliseconds(20)));
}

// A run that a newer run cancels while it waits for the run it replaced goes on waiting: its
// own ending comes after that run's, so the newest run of a chain waits for each in turn.
TEST_F(Registry, ARunCancelledWhileItWaitsGoesOnWaitingSoAChainKeepsItsOrder) {
  using namespace std::chrono_literals;
  RunRegistration first = register_run("c1");
  RunRegistration second = register_run("c1");
  std::atomic<int> ended{0};  // how many of the first two have let their entry go
  std::future<int> second_waited = std::async(std::launch::async, [&] {
    EXPECT_TRUE(second.wait_for_replaced_run(kWaitLimit));
    return ended.load();
  });
  RunRegistration third = register_run("c1");
  EXPECT_TRUE(second.token().is_cancelled());
  std::future<int> third_waited = std::async(std::launch::async, [&] {
    EXPECT_TRUE(third.wait_for_replaced_run(kWaitLimit));
    return ended.load();
  });
  EXPECT_EQ(second_waited.wait_for(50ms), std::future_status::timeout);
  ended = 1;
  first.release();
  EXPECT_EQ(second_waited.get(), 1);
  EXPECT_EQ(third_waited.wait_for(50ms), std::future_status::timeout);
  ended = 2;
  second.release();
  EXPECT_EQ(third_waited.get(), 2);
}

// The program's end ends the wait for a run that does not end.
TEST(RegistryEnd, TheProgramsEndEndsTheWaitForAReplacedRun) {
  runtime::CancellationToken program;
  auto loops = std::make_shared<RunningLoops>(program);
  const auto quiet = [](std::string_view) {};
  RunRegistration stuck(loops, "c1", quiet);
  RunRegistration newer(loops, "c1", quiet);
  std::future<bool> waited =
      std::async(std::launch::async, [&] { return newer.wait_for_replaced_run(kWaitLimit); });
  program.cancel();
  ASSERT_EQ(waited.wait_for(kWaitLimit), std::future_status::ready);
  EXPECT_TRUE(waited.get());
}

}  // namespace
}  // namespace quenlow::services::agent
