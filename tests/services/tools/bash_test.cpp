/*
 * Runs real commands through the Bash tool and checks both things it produces: the result text,
 * and the bash:output events sent to the host while the command runs. A normal run sends one event
 * per line and then a final one with the exit code. Other tests cover the ways a call ends early,
 * by time-out, cancellation or a failed start. Time limits are compared with kWaitLimit, far below
 * the 1000 seconds the commands would sleep.
 */
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <fstream>
#include <nlohmann/json.hpp>
#include <thread>

#include "services/tools/tool_fixture.h"
#include "services/tools/tool_objects.h"
#include "support/wait_limit.h"

namespace quenlow::services::tools {
namespace {

using Json = nlohmann::json;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

class Bash : public testing::ToolTest {
 protected:
  // Commands start in the workspace unless cwd says otherwise, and a start in a missing folder
  // fails, so it has to exist before the first call.
  void SetUp() override { std::filesystem::create_directories(context_.workspace_dir); }

  ToolResult bash(Json args) { return call("Bash", args); }
  ToolResult sh(const std::string& command) { return bash(Json{{"command", command}}); }

  // The event payloads, parsed.
  std::vector<Json> payloads() const {
    std::vector<Json> out;
    for (const auto& event : events()) {
      // Checked here so that each test reading parsed payloads checks the event names as well.
      EXPECT_EQ(event.name, "bash:output");
      out.push_back(Json::parse(event.payload));
    }
    return out;
  }

  static bool group_gone(pid_t group) {
    // A negative id addresses the whole process group and signal 0 only probes it, so the call
    // fails once no member is left. It is polled because killed processes can stay visible for a
    // moment.
    return poll_until([&] { return ::kill(-group, 0) != 0; });
  }
};

TEST_F(Bash, TwoLinesThenTheFinalEvent) {
  ToolResult result = sh("printf 'a\\nb'");
  ASSERT_TRUE(result.ok()) << result.text();
  EXPECT_EQ(result.text(), "a\nb\n[exit code: 0]");
  auto sent = events();
  // Two lines and the final event. The last line has no line feed, yet it is sent as an event of
  // its own.
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[0].payload,
            R"({"chat_id":")" + chat_id_ + R"(","chunk":"a\n","done":false,"stream":"stdout"})");
  EXPECT_EQ(sent[1].payload,
            R"({"chat_id":")" + chat_id_ + R"(","chunk":"b","done":false,"stream":"stdout"})");
  EXPECT_EQ(sent[2].payload, R"({"chat_id":")" + chat_id_ +
                                 R"(","chunk":"","done":true,"exit_code":0,"stream":"stdout"})");
}

// The lines of one read of the pipe reach the host in one sending, one event per line.
TEST_F(Bash, TheLinesOfOneReadLeaveInOneSending) {
  ToolResult result = sh("printf 'a\\nb\\nc\\n'");
  ASSERT_TRUE(result.ok()) << result.text();
  // The three lines go out together; the final event follows separately, since the exit code is
  // known only after the command has ended.
  EXPECT_EQ(sendings(), (std::vector<std::size_t>{3, 1}));
  auto sent = payloads();
  ASSERT_EQ(sent.size(), 4u);
  EXPECT_EQ(sent[0]["chunk"], "a\n");
  EXPECT_EQ(sent[2]["chunk"], "c\n");
  EXPECT_EQ(sent[3]["done"], true);
}

TEST_F(Bash, StreamsAreLabelledAndStderrMarked) {
  ToolResult result = sh("echo out; echo err >&2; exit 5");
  EXPECT_EQ(result.text(), "out\n\n[stderr] err\n[exit code: 5]");
  auto sent = payloads();
  ASSERT_EQ(sent.size(), 3u);
  // The two streams are separate pipes, so either line may be read first. Only the final event has
  // a fixed place.
  std::set<std::string> streams = {sent[0]["stream"], sent[1]["stream"]};
  EXPECT_EQ(streams, (std::set<std::string>{"stdout", "stderr"}));
  EXPECT_EQ(sent[2]["exit_code"], 5);
}

TEST_F(Bash, TimeOutKillsTheWholeGroupWithinTheBound) {
  auto pid_file = path("pid");
  auto start = Clock::now();
  // The shell writes its own id, which is also the id of its process group. One sleep runs in the
  // background, so killing the shell alone would leave a process behind.
  ToolResult result =
      bash(Json{{"command", "echo $$ > '" + pid_file.string() + "'; sleep 1000 & sleep 1000"},
                {"timeout", 1}});
  auto took = Clock::now() - start;
  EXPECT_FALSE(result.ok());
  EXPECT_EQ(result.text(), "Command timed out after 1 seconds");
  EXPECT_LT(took, kWaitLimit);  // ended by the time-out, long before the sleeps
  int group = 0;
  std::ifstream(pid_file) >> group;
  // With an id of 0 the probe would address the test's own process group, which never goes away
  // during the test.
  ASSERT_GT(group, 0);
  EXPECT_TRUE(group_gone(group));
  EXPECT_TRUE(events().empty());  // no final event after a time-out
}

TEST_F(Bash, ZeroTimeOutTimesOutAtOnce) {
  // Zero is a limit of no time, not the absence of a limit, so even a quick echo is too late.
  EXPECT_EQ(bash(Json{{"command", "echo hi"}, {"timeout", 0}}).text(),
            "Command timed out after 0 seconds");
}

TEST_F(Bash, BackgroundGrandchildDoesNotHoldTheCall) {
  auto pid_file = path("sleeper");
  auto start = Clock::now();
  // The sleeper inherits the output pipe and outlives the shell. A call that waited for the end of
  // the pipe would hang for the full 1000 seconds, so the end of the shell has to be enough.
  ToolResult result = sh("(sleep 1000 & echo $! > '" + pid_file.string() + "'); echo x");
  EXPECT_LT(Clock::now() - start, kWaitLimit);  // long before the grandchild's end
  EXPECT_EQ(result.text(), "x\n[exit code: 0]");
  int sleeper = 0;
  std::ifstream(pid_file) >> sleeper;
  // The kill below must not get 0, which would send SIGKILL to the test's own process group.
  ASSERT_GT(sleeper, 0);
  ::kill(sleeper, SIGKILL);
}

TEST_F(Bash, GbkOutputIsDecoded) {
  // The octal escapes are the bytes D6 D0 CE C4, which are not valid UTF-8 and are therefore read
  // as GBK.
  EXPECT_EQ(sh("printf '\\326\\320\\316\\304'").text(), "中文\n[exit code: 0]");
}

// The exact payload bytes of each kind of line: escapes, control bytes, UTF-8, GBK, ill-formed
// bytes, a line without its line feed.
TEST_F(Bash, LineEventPayloadsAreExact) {
  struct Case {
    // Placed between single quotes in the shell, so special bytes are written as octal escapes for
    // printf: \042 is a double quote and \134 a backslash.
    std::string printf_format;
    // The chunk as JSON text with its own quotes, compared byte for byte because parsing would
    // hide how a character was escaped. Byte 7F, for example, is sent raw while 1F is escaped.
    std::string chunk_json;
  };
  const std::vector<Case> cases = {
      {R"(plain text\n)", R"("plain text\n")"},
      {R"(\042q\042 back\134slash\n)", R"("\"q\" back\\slash\n")"},
      {R"(tab\there\rcr\n)", R"("tab\there\rcr\n")"},
      {R"(\001\010\014\033[0m\037\177\n)", R"("\u0001\b\f\u001b[0m\u001f)"
                                           "\x7f"
                                           R"(\n")"},
      {R"(é中文😀\n)", "\"é中文😀\\n\""},
      {R"(\326\320\316\304\n)", "\"中文\\n\""},
      {R"(\357\273\277ok\377\n)", "\"ok\xEF\xBF\xBD\\n\""},
      {R"(no line feed)", R"("no line feed")"},
  };
  for (const Case& c : cases) {
    // Events pile up over the calls of one test, so each case looks only at the two added since
    // this count: its line and the final event.
    const std::size_t before = events().size();
    ASSERT_TRUE(sh("printf '" + c.printf_format + "'").ok()) << c.printf_format;
    auto sent = events();
    ASSERT_EQ(sent.size(), before + 2) << c.printf_format;
    EXPECT_EQ(sent[before].payload, R"({"chat_id":")" + chat_id_ + R"(","chunk":)" + c.chunk_json +
                                        R"(,"done":false,"stream":"stdout"})")
        << c.printf_format;
  }
}

TEST_F(Bash, OutputPastTheCapIsCut) {
  // The tool object itself: the registry's own result cap would cut further.
  auto run = [this](const std::string& command) {
    return run_tool(kBashTool, Json{{"command", command}}).text();
  };
  std::string cut = run("head -c 30001 /dev/zero | tr '\\0' a");
  // 30000 bytes of output, 55 for the note with its two line feeds, and 15 for the exit line with
  // its line feed.
  EXPECT_EQ(cut.size(), 30000 + 55 + 15u);
  EXPECT_TRUE(
      cut.ends_with("a\n\n[... output truncated, showing first 30000 bytes ...]\n[exit "
                    "code: 0]"));
  std::string whole = run("head -c 30000 /dev/zero | tr '\\0' a");
  EXPECT_EQ(whole, std::string(30000, 'a') + "\n[exit code: 0]");
}

TEST_F(Bash, MissingWorkingFolderFailsTheSpawn) {
  ToolResult result = bash(Json{{"command", "true"}, {"cwd", path("missing").string()}});
  EXPECT_FALSE(result.ok());
  EXPECT_EQ(result.text(), "Failed to spawn command: No such file or directory");
}

TEST_F(Bash, WrongArgumentKindRunsNothing) {
  ToolResult result = bash(Json{{"command", 42}});
  EXPECT_FALSE(result.ok());
  EXPECT_EQ(result.text(), "command is required");
  // Not even a final event is sent when no command was started.
  EXPECT_TRUE(events().empty());
}

TEST_F(Bash, RunsInTheWorkspaceWithPythonSetToUtf8AndNoInput) {
  // With an inherited input cat could wait forever; here it meets the end of input at once and
  // prints nothing between the two echoes.
  ToolResult result = sh("pwd; echo $PYTHONUTF8 $PYTHONIOENCODING; cat; echo done");
  // The path is made canonical because pwd may print the resolved folder when the temporary
  // directory lies behind a link.
  EXPECT_EQ(result.text(), std::filesystem::canonical(context_.workspace_dir).string() +
                               "\n1 utf-8\ndone\n[exit code: 0]");
  std::filesystem::create_directories(path("other"));
  EXPECT_EQ(bash(Json{{"command", "pwd"}, {"cwd", path("other").string()}}).text(),
            std::filesystem::canonical(path("other")).string() + "\n[exit code: 0]");
}

TEST_F(Bash, SeveralLinesRunUnderBash) {
  // The double brackets are a bash feature that a plain sh may lack, so the output shows which
  // shell ran.
  EXPECT_EQ(sh("x=1\n[[ $x == 1 ]] && echo bash").text(), "bash\n[exit code: 0]");
}

TEST_F(Bash, SilentCommandsAndSignals) {
  EXPECT_EQ(sh("exit 3").text(), "[Command completed with exit code: 3]");
  EXPECT_EQ(sh("").text(), "[Command completed with exit code: 0]");
  // Death by a signal is reported as 128 plus its number, here 128 + 9 = 137.
  EXPECT_EQ(sh("kill -9 $$").text(), "[Command completed with exit code: 137]");
}

TEST_F(Bash, CancellationKillsTheCommand) {
  std::thread canceller([this] {
    // Gives the command time to start, so that a running process is cancelled and not a call that
    // has yet to begin.
    std::this_thread::sleep_for(200ms);
    context_.cancel.cancel();
  });
  auto start = Clock::now();
  ToolResult result = sh("sleep 1000");
  // Joined before the checks: the thread uses the fixture, and a std::thread destroyed unjoined
  // ends the program.
  canceller.join();
  EXPECT_LT(Clock::now() - start, kWaitLimit);  // long before the sleep's end
  EXPECT_FALSE(result.ok());
  EXPECT_EQ(result.text(), "Command cancelled");
}

TEST_F(Bash, LineEventsCarryEveryLineEvenPastTheCap) {
  // The output comes to nearly 100000 bytes, over three times what the result text may show, yet
  // the events must not be cut: 5000 lines and the final event make 5001.
  ToolResult result = sh("i=0; while [ $i -lt 5000 ]; do echo line-$i-xxxxxxxxx; i=$((i+1)); done");
  ASSERT_TRUE(result.ok());
  auto sent = payloads();
  ASSERT_EQ(sent.size(), 5001u);
  EXPECT_EQ(sent[4999]["chunk"], "line-4999-xxxxxxxxx\n");
  EXPECT_TRUE(sent[5000]["done"].get<bool>());
}

}  // namespace
}  // namespace quenlow::services::tools
