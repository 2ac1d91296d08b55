#include "services/executor/command_run.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "db/test_support.h"
#include "support/runtime/cancellation.h"
#include "support/runtime/output_batch.h"
#include "support/wait_limit.h"

namespace quenlow::services::executor {
namespace {

class CommandRunTest : public ::testing::Test {
 protected:
  std::int32_t run(std::string command, std::optional<std::uint64_t> timeout = std::nullopt,
                   std::optional<std::string> cwd = std::nullopt) {
    CommandRequest request{"s1", std::move(command), std::move(cwd), timeout};
    return execute_command_streaming(request, emitter(), &cancel_, options_);
  }
  records::EventEmitter emitter() {
    return [this](std::string_view name, std::string_view payload) {
      std::lock_guard lock(mutex_);
      EXPECT_EQ(name, "executor:output");
      events_.emplace_back(payload);
    };
  }
  std::vector<std::string> events() {
    std::lock_guard lock(mutex_);
    return events_;
  }
  static std::string line(std::string_view text, std::string_view stream = "stdout") {
    return "{\"session_id\":\"s1\",\"line\":\"" + std::string(text) + "\",\"stream\":\"" +
           std::string(stream) + "\",\"done\":false,\"exit_code\":null}";
  }
  static std::string closing(int code) {
    return "{\"session_id\":\"s1\",\"line\":\"\",\"stream\":\"stdout\",\"done\":true,\"exit_"
           "code\":" +
           std::to_string(code) + "}";
  }

  CommandRunOptions options_;
  runtime::CancellationToken cancel_;
  std::mutex mutex_;
  std::vector<std::string> events_;
};

TEST_F(CommandRunTest, LinesLoseTheirEndsAndTheClosingEventComesLast) {
  EXPECT_EQ(run("printf 'a\\r\\nb'; exit 3"), 3);
  EXPECT_EQ(events(), (std::vector<std::string>{line("a"), line("b"), closing(3)}));
}

TEST_F(CommandRunTest, ACarriageReturnInsideALineAndBlankLinesStay) {
  EXPECT_EQ(run("printf 'x\\ry\\n\\n\\r\\n'"), 0);
  EXPECT_EQ(events(), (std::vector<std::string>{line("x\\ry"), line(""), line(""), closing(0)}));
}

TEST_F(CommandRunTest, BothStreamsArriveInTheOrderTheyWereWritten) {
  EXPECT_EQ(run("echo one; sleep 0.5; echo two >&2; sleep 0.5; echo three"), 0);
  EXPECT_EQ(events(), (std::vector<std::string>{line("one"), line("two", "stderr"), line("three"),
                                                closing(0)}));
}

TEST_F(CommandRunTest, TheTimeOutEndsTheWholeGroupWithMinusTwoAndAWarning) {
  db::testing::LogCapture log({"quenlow::services::executor"});
  auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(run("sleep 1000 & sleep 1000; echo never", 1), -2);
  // Killed by the one-second time-out, long before the sleeps end.
  EXPECT_LT(std::chrono::steady_clock::now() - started, kWaitLimit);
  EXPECT_EQ(events(), std::vector<std::string>{closing(-2)});
  EXPECT_EQ(log.lines(), (std::vector<std::string>{
                             "quenlow::services::executor: Executing command: sleep 1000 & sleep "
                             "1000; echo never (session: s1)",
                             "quenlow::services::executor: 命令执行超时 (1s)"}));
  EXPECT_TRUE(::waitpid(-1, nullptr, WNOHANG) == -1 && errno == ECHILD);
}

TEST_F(CommandRunTest, AZeroTimeOutEndsTheRunAtOnce) {
  EXPECT_EQ(run("sleep 5", 0), -2);
}

TEST_F(CommandRunTest, AMissingFolderFailsTheStartWithNoEvent) {
  try {
    run("echo hi", std::nullopt, "/no/such/folder");
    ADD_FAILURE() << "no error";
  } catch (const ExecError& error) {
    EXPECT_STREQ(error.what(), "启动进程失败: No such file or directory (os error 2)");
  }
  EXPECT_TRUE(events().empty());
}

TEST_F(CommandRunTest, TheGivenFolderIsTheWorkingFolder) {
  EXPECT_EQ(run("pwd", std::nullopt, "/tmp"), 0);
  EXPECT_EQ(events().front(), line("/tmp"));
}

TEST_F(CommandRunTest, ALineThatIsNotUtf8EndsItsStreamWhichIsStillDrained) {
  // 200 KB after the bad line: with nobody reading, the command would block on a full pipe.
  EXPECT_EQ(run("echo before >&2; printf '\\262\\342\\n' >&2; head -c 200000 /dev/zero | tr '\\0' "
                "x >&2; echo >&2; echo out; exit 5"),
            5);
  EXPECT_EQ(events(),
            (std::vector<std::string>{line("before", "stderr"), line("out"), closing(5)}));
}

TEST_F(CommandRunTest, ABackgroundChildHoldingThePipesCannotHoldTheRun) {
  options_.drain_after_exit = std::chrono::milliseconds(300);
  auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(run("(sleep 120; echo late) & echo now; exit 2"), 2);
  // Over once the drain bound has passed, long before the background child's end.
  EXPECT_LT(std::chrono::steady_clock::now() - started, kWaitLimit);
  EXPECT_EQ(events(), (std::vector<std::string>{line("now"), closing(2)}));
}

TEST_F(CommandRunTest, ADeathBySignalIsTheShellsCode) {
  EXPECT_EQ(run("kill -9 $$"), 137);
}

TEST_F(CommandRunTest, StandardInputIsEmpty) {
  EXPECT_EQ(run("cat; echo done"), 0);
  EXPECT_EQ(events(), (std::vector<std::string>{line("done"), closing(0)}));
}

TEST_F(CommandRunTest, PacingSlowsTheLinesAndDropsNone) {
  options_.lines_per_second = 200;
  options_.line_burst = 10;
  auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(run("seq 1 60"), 0);
  // 50 lines past the burst at 200 a second.
  EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(200));
  auto sent = events();
  ASSERT_EQ(sent.size(), 61u);
  EXPECT_EQ(sent[59], line("60"));
}

// The lines of one read reach the host in one sending, one event per line.
TEST_F(CommandRunTest, TheLinesOfOneReadLeaveInOneSending) {
  std::vector<std::size_t> sendings;
  std::vector<std::string> sent;
  records::EventEmitter emit(
      [&](std::string_view, std::string_view payload) {
        sendings.push_back(1);
        sent.emplace_back(payload);
      },
      [&](std::string_view, std::span<const std::string_view> payloads) {
        sendings.push_back(payloads.size());
        sent.insert(sent.end(), payloads.begin(), payloads.end());
      });
  CommandRequest request{"s1", "printf 'a\\nb\\nc\\n'", std::nullopt, std::nullopt};
  EXPECT_EQ(execute_command_streaming(request, emit, &cancel_, options_), 0);
  EXPECT_EQ(sendings, (std::vector<std::size_t>{3, 1}));
  EXPECT_EQ(sent, (std::vector<std::string>{line("a"), line("b"), line("c"), closing(0)}));
}

// A writer that takes part in output batches: it counts how often what it held went out, and
// which events were held (emitted inside a batch).
class BatchRecorder final : private runtime::OutputBatch::Writer {
 public:
  void emitted() {
    if (!runtime::OutputBatch::is_open()) {
      ++unheld;
      return;
    }
    runtime::OutputBatch::hold_until_close(*this);
    ++held;
  }
  int held = 0;
  int unheld = 0;
  int flushes = 0;

 private:
  void write_held() override { ++flushes; }
};

// The lines of one read leave in one batch; a pause for the pace first lets out what is held,
// so no line waits out a pause.
TEST_F(CommandRunTest, TheLinesOfOneReadLeaveTogetherAndNoneWaitsOutAPause) {
  BatchRecorder recorder;
  auto recording = [&](std::string_view, std::string_view) { recorder.emitted(); };
  CommandRequest request{"s1", "printf 'a\\nb\\nc\\n'", std::nullopt, std::nullopt};
  EXPECT_EQ(execute_command_streaming(request, recording, &cancel_, options_), 0);
  EXPECT_EQ(recorder.held, 3);
  EXPECT_EQ(recorder.flushes, 1);
  EXPECT_EQ(recorder.unheld, 1);  // the closing event

  BatchRecorder paced;
  auto recording_paced = [&](std::string_view, std::string_view) { paced.emitted(); };
  options_.lines_per_second = 100;
  options_.line_burst = 1;
  EXPECT_EQ(execute_command_streaming(request, recording_paced, &cancel_, options_), 0);
  EXPECT_EQ(paced.held, 3);
  // The first line is within the burst; each later one owes a pause, before which what is held
  // goes out.
  EXPECT_EQ(paced.flushes, 2);
}

}  // namespace
}  // namespace quenlow::services::executor
