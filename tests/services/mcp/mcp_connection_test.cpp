/*
 * Drives a real child process over its pipes and checks how one connection sends requests, picks
 * out the answer and ends. A FakeMcp writes the script the server follows, start() launches it,
 * and call_text() turns one tools/call into a string, so results and errors compare alike. The
 * table covers single exchanges; the separate tests cover line framing, timing, threads and the
 * end of the process. A connection that has ended stays ended: later calls report "not connected".
 */
#include "services/mcp/mcp_connection.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <future>
#include <nlohmann/json.hpp>
#include <thread>

#include "db/test_support.h"
#include "fake_mcp.h"
#include "services/mcp/mcp_error.h"
#include "support/log/logger.h"
#include "support/wait_limit.h"

namespace quenlow::services::mcp {
namespace {

using namespace std::chrono_literals;
using Json = nlohmann::json;
using testing::FakeMcp;
using testing::group_gone;
using testing::result_line;

// A server that answers gets all the time a busy machine needs; one meant to hang times out soon.
constexpr std::chrono::milliseconds kAnswerTimeout = 30s;
// Tests that wait for a time-out spend this long doing so, and it also serves as the upper bound
// that shows a later call did not wait again.
constexpr std::chrono::milliseconds kHangTimeout = 800ms;

// Only the call limit varies between tests. The short close_grace keeps close() from taking long
// with a server that does not leave by itself.
McpTimeouts connection_timeouts(std::chrono::milliseconds call = kAnswerTimeout) {
  McpTimeouts timeouts;
  timeouts.initialize = 5s;
  timeouts.list = 5s;
  timeouts.call = call;
  timeouts.close_grace = 500ms;
  return timeouts;
}

std::shared_ptr<McpConnection> start(const FakeMcp& fake, const std::string& id = "fake",
                                     std::chrono::milliseconds call = kAnswerTimeout) {
  return McpConnection::start(fake.config(id), QUENLOW_MCP_FAKE_SERVER, connection_timeouts(call));
}

// The error text of one tools/call, or "ok: " and the result.
std::string call_text(McpConnection& connection, Json params = {{"name", "t"}}) {
  try {
    return "ok: " + mcp_request(connection, "tools/call", std::move(params)).dump();
  } catch (const McpError& error) {
    return error.what();
  }
}

struct AnswerCase {
  const char* name;
  std::vector<std::string> actions;  // what the server writes for the request
  std::string expected;              // call_text()
  // False also covers failed exchanges: a line that cannot be parsed or is not UTF-8 fails its own
  // call, but the connection must stay usable.
  bool ends = false;                 // the connection is over afterwards
};

class AnswerTest : public ::testing::TestWithParam<AnswerCase> {};

TEST_P(AnswerTest, OneExchange) {
  const auto& actions = GetParam().actions;
  // The time-out is chosen from the script: a row with "@hang" gets 800 ms, so it ends soon, and
  // the others get 30 s, so a slow machine does not fail them.
  bool hangs = std::find(actions.begin(), actions.end(), "@hang") != actions.end();
  FakeMcp fake({{"tools/call", {actions}}});
  auto connection = start(fake, "fake", hangs ? kHangTimeout : kAnswerTimeout);
  EXPECT_EQ(call_text(*connection), GetParam().expected);
  if (GetParam().ends) {
    // Polled, because the end of the process may be noticed a little after the call has failed.
    // The pid doubles as the process group id, so group_gone() also covers children of the server.
    EXPECT_TRUE(poll_until([&] { return !connection->check_alive(); }));
    EXPECT_TRUE(group_gone(connection->pid()));
    EXPECT_EQ(call_text(*connection), "MCP server 'fake' not connected");
  } else {
    EXPECT_TRUE(connection->check_alive());
  }
}

// Columns in the parse errors count from the start of the raw line. In NoJsonrpc the object has 20
// characters after two leading blanks, which gives column 22, although the quoted text is trimmed.
// In TwoValues the first object is 35 characters long, so the trailing text starts at column 36.
// In IdAsText, column 25 is the closing quote of "1".
const AnswerCase kAnswers[] = {
    {"Result", {result_line(R"({"b":[1,"é"],"a":null})")}, R"(ok: {"a":null,"b":[1,"é"]})"},
    {"NeitherErrorNorResult", {R"({"jsonrpc":"2.0","id":{id}})"}, "ok: null"},
    {"ErrorWinsOverResult",
     {R"({"jsonrpc":"2.0","id":{id},"result":{},"error":{"message":"no such tool","code":-32602}})"},
     R"(MCP 错误: Object {"code": Number(-32602), "message": String("no such tool")})"},
    {"NullErrorIsNoError", {R"({"jsonrpc":"2.0","id":{id},"error":null,"result":7})"}, "ok: 7"},
    {"CrLfLine", {result_line(R"({"x":1})") + "\r"}, R"(ok: {"x":1})"},
    {"AnswerWithoutIdIsTaken", {R"({"jsonrpc":"2.0","result":"late"})"}, R"(ok: "late")"},
    {"IdAsText",
     {R"({"jsonrpc":"2.0","id":"1","result":{}})"},
     R"(解析响应失败: invalid type: string "1", expected u64 at line 1 column 25 ({"jsonrpc":"2.0","id":"1","result":{}}))"},
    {"NoJsonrpc",
     {R"(  {"id":{id},"result":{}}  )"},
     R"(解析响应失败: missing field `jsonrpc` at line 1 column 22 ({"id":1,"result":{}}))"},
    {"NotJson", {"hello"}, "解析响应失败: expected value at line 1 column 1 (hello)"},
    {"TwoValues",
     {result_line("1") + result_line("2")},
     R"(解析响应失败: trailing characters at line 1 column 36 ({"jsonrpc":"2.0","id":1,"result":1}{"jsonrpc":"2.0","id":1,"result":2}))"},
    {"EndOfOutput", {"@exit"}, "MCP 服务器已退出（退出码 0）", true},
    {"EndOfOutputMidLine",
     {R"(@noeol:{"jsonrpc":"2.0")", "@exit"},
     "MCP 服务器已退出（退出码 0）",
     true},
    {"ExitWithItsLastWords",
     {"@stderr:loading\n", "@stderr:fatal: out of memory\n", "@exit:7"},
     "MCP 服务器已退出（退出码 7）：loading\nfatal: out of memory",
     true},
    {"NotUtf8", {"@hex:7b22ff227d0a"}, "读取响应失败: stream did not contain valid UTF-8"},
    {"LineInPieces",
     {R"(@noeol:{"jsonrpc":)", "@sleep:50", R"(@noeol:"2.0","id":{id},)", "@sleep:50",
      R"("result":"joined"})"},
     R"(ok: "joined")"},
    {"SilenceTimesOut", {"@hang"}, "MCP 请求超时: tools/call", true},
};

INSTANTIATE_TEST_SUITE_P(Lines, AnswerTest, ::testing::ValuesIn(kAnswers),
                         [](const auto& row) { return std::string(row.param.name); });

// Ids count requests only: the notification carries none, and the ping after it gets 3. Absent
// params leave the key out, whereas an explicitly empty object is sent as {}. Keys inside params
// come out sorted, but the envelope keeps the order jsonrpc, id, method, params.
TEST(McpConnectionTest, RequestLinesAreByteExactWithIdsFromOne) {
  FakeMcp fake;
  auto connection = start(fake);
  mcp_request(*connection, "tools/list");
  mcp_request(*connection, "tools/call",
              Json{{"name", "echo"}, {"arguments", {{"text", "é\"\\\n"}, {"a", 1.5}}}});
  connection->notify("notifications/initialized");
  mcp_request(*connection, "ping", Json::object());
  connection->close();
  EXPECT_EQ(fake.received(),
            "{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"tools/list\"}\n"
            "{\"jsonrpc\":\"2.0\",\"id\":2,\"method\":\"tools/call\",\"params\":{\"arguments\":{"
            "\"a\":1.5,\"text\":\"é\\\"\\\\\\n\"},\"name\":\"echo\"}}\n"
            "{\"jsonrpc\":\"2.0\",\"method\":\"notifications/initialized\"}\n"
            "{\"jsonrpc\":\"2.0\",\"id\":3,\"method\":\"ping\",\"params\":{}}\n");
}

// The one call has to read past six lines to reach its own answer. Two of them are requests from
// the server and must be replied to meanwhile: ping gets an empty result, and an unsupported
// method gets error -32601. The reply repeats the id in its own type, text "srv-1" or number 7.
// The answer with id 999 is dropped, as it matches no waiting request.
TEST(McpConnectionTest, NotificationsBlankLinesStaleAnswersAndServerRequestsArePassedOver) {
  FakeMcp fake(
      {{"tools/call",
        {{R"({"jsonrpc":"2.0","method":"notifications/message","params":{"level":"info"}})", "",
          "  \r", R"({"jsonrpc":"2.0","id":999,"result":"stale"})",
          R"({"jsonrpc":"2.0","id":"srv-1","method":"ping"})",
          R"({"jsonrpc":"2.0","id":7,"method":"sampling/createMessage","params":{}})",
          result_line(R"("mine")")}}}});
  auto connection = start(fake);
  EXPECT_EQ(call_text(*connection), R"(ok: "mine")");
  connection->close();
  EXPECT_EQ(fake.received(),
            "{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"tools/call\",\"params\":{\"name\":\"t\"}}\n"
            "{\"id\":\"srv-1\",\"jsonrpc\":\"2.0\",\"result\":{}}\n"
            "{\"error\":{\"code\":-32601,\"message\":\"Method not found\"},\"id\":7,\"jsonrpc\":"
            "\"2.0\"}\n");
}

// 102400 bytes is more than a Linux pipe holds by default (64 KiB), so the line cannot arrive in a
// single read.
TEST(McpConnectionTest, AHundredKilobyteLineIsReadWhole) {
  FakeMcp fake({{"tools/call", {{"@big:102400"}}}});
  auto connection = start(fake);
  Json result = mcp_request(*connection, "tools/call", Json{{"name", "t"}});
  EXPECT_EQ(result["content"][0]["text"].get<std::string>(), std::string(102400, 'x'));
}

TEST(McpConnectionTest, ALineUpToTheCapIsReadAndALongerOneEndsTheConnection) {
  // With "{id}" filled in as 1, this head has 34 characters and the tail "\"}" has 2. Together
  // with the cap minus 40 of filler, the first line is 4 bytes below the cap. The second step
  // writes one byte more than the cap and no newline, so the limit has to act before a line end is
  // seen.
  const std::string head = R"({"jsonrpc":"2.0","id":{id},"result":")";
  FakeMcp fake({{"tools/call",
                 {{"@noeol:" + head, "@flood:" + std::to_string(kMcpLineCap - 40), R"("})"},
                  {"@flood:" + std::to_string(kMcpLineCap + 1), "@hang"}}}});
  McpTimeouts timeouts = connection_timeouts();
  timeouts.call = 60s;  // 32 MiB through a pipe on a busy machine
  auto connection = McpConnection::start(fake.config("fake"), QUENLOW_MCP_FAKE_SERVER, timeouts);
  Json result = mcp_request(*connection, "tools/call", Json{{"name", "t"}});
  ASSERT_TRUE(result.is_string());
  EXPECT_EQ(result.get_ref<const std::string&>().size(), kMcpLineCap - 40);
  EXPECT_EQ(call_text(*connection), "读取响应失败: response line longer than 33554432 bytes");
  EXPECT_TRUE(group_gone(connection->pid()));
  EXPECT_EQ(call_text(*connection), "MCP server 'fake' not connected");
}

TEST(McpConnectionTest, ATimedOutServerIsEndedAtOnceWithALogLine) {
  FakeMcp fake({{"tools/call", {{"@hang"}}}});
  auto connection = start(fake, "fake", kHangTimeout);
  // Logging is set up before the capture, and the capture starts after the server does, so it
  // holds just the lines from the time-out on.
  log::init({log::Output::kStderr, std::string("")});
  db::testing::LogCapture capture({"quenlow::services::mcp"});
  EXPECT_EQ(call_text(*connection), "MCP 请求超时: tools/call");
  EXPECT_TRUE(group_gone(connection->pid()));
  auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(call_text(*connection), "MCP server 'fake' not connected");
  EXPECT_LT(std::chrono::steady_clock::now() - started, kHangTimeout);  // no second wait
  EXPECT_EQ(capture.lines(),
            (std::vector<std::string>{"quenlow::services::mcp: MCP server fake did not answer "
                                      "tools/call in time; disconnected (signal 9 (Killed))"}));
}

TEST(McpConnectionTest, AServerThatExitsBetweenCallsIsReapedWithItsStatus) {
  // The pause after the answer lets the call return before the process exits, so the exit falls
  // between two calls.
  FakeMcp fake({{"tools/call", {{result_line(R"("ok")"), "@sleep:100", "@exit"}}}});
  auto connection = start(fake);
  log::init({log::Output::kStderr, std::string("")});
  db::testing::LogCapture capture({"quenlow::services::mcp"});
  EXPECT_EQ(call_text(*connection), R"(ok: "ok")");
  EXPECT_TRUE(poll_until([&] { return !connection->check_alive(); }));
  // waitpid() returns -1 because the child has already been collected. A zombie would give its pid
  // instead, and a running child 0.
  EXPECT_EQ(::waitpid(connection->pid(), nullptr, WNOHANG), -1);  // no zombie left
  EXPECT_EQ(capture.lines(),
            (std::vector<std::string>{
                "quenlow::services::mcp: MCP server fake exited; disconnected (exit code 0)"}));
  EXPECT_EQ(call_text(*connection), "MCP server 'fake' not connected");
}

TEST(McpConnectionTest, AHangingServerTimesOutWhileAnotherKeepsAnswering) {
  FakeMcp hanging({{"tools/call", {{"@hang"}}}});
  FakeMcp answering({{"tools/call", {{result_line(R"("ok")")}}}});
  McpTimeouts patient = connection_timeouts();
  // Must outlast the twenty calls to the live server, since the check below needs the stuck call
  // to be still waiting. The test then sits out the rest of the 10 s.
  patient.call = 10s;
  auto stuck = McpConnection::start(hanging.config("stuck"), QUENLOW_MCP_FAKE_SERVER, patient);
  auto live = start(answering, "live");
  // The future is declared after both connections, so even when an assertion leaves early its
  // destructor waits for the call before the connection it refers to goes away.
  auto stuck_call = std::async(std::launch::async, [&] { return call_text(*stuck); });
  for (int i = 0; i < 20; ++i) ASSERT_EQ(call_text(*live), R"(ok: "ok")");
  // The live server never waited for the stuck one: its calls were over before the stuck call's
  // time-out.
  EXPECT_EQ(stuck_call.wait_for(0s), std::future_status::timeout);
  EXPECT_EQ(stuck_call.get(), "MCP 请求超时: tools/call");
}

TEST(McpConnectionTest, ASecondRequestWaitsForTheFirstOnlyUntilItsOwnTimeOut) {
  FakeMcp fake({{"tools/call", {{"@hang"}}}});
  auto connection = start(fake, "fake", kHangTimeout);
  auto first = std::async(std::launch::async, [&] { return call_text(*connection); });
  // Gives the first call time to take the connection. It expires about 800 ms after its start and
  // the second about 900 ms, so the second normally finds the connection ended, but on a busy
  // machine it may reach its own deadline; both results are accepted.
  std::this_thread::sleep_for(100ms);
  // Its own wait for the lock ends at its deadline, or it finds the connection ended.
  std::string second = call_text(*connection);
  EXPECT_TRUE(second == "MCP 请求超时: tools/call" || second == "MCP server 'fake' not connected")
      << second;
  EXPECT_EQ(first.get(), "MCP 请求超时: tools/call");
}

TEST(McpConnectionTest, CloseEndsACallInFlightAndTheWholeGroup) {
  FakeMcp fake({{"tools/call", {{"@hang"}}}});
  McpTimeouts timeouts = connection_timeouts();
  // An hour, so that nothing but close() can end the call within the test.
  timeouts.call = 1h;
  auto connection = McpConnection::start(fake.config("x"), QUENLOW_MCP_FAKE_SERVER, timeouts);
  // Taken before close(), so that the group can be checked afterwards without asking the closed
  // connection.
  int pgid = connection->pid();
  auto call = std::async(std::launch::async, [&] { return call_text(*connection); });
  // Lets the request go out first, so close() meets a call that is already waiting for its answer.
  // That call then reports "not connected" and not a time-out.
  std::this_thread::sleep_for(200ms);
  auto started = std::chrono::steady_clock::now();
  connection->close();
  EXPECT_EQ(call.get(), "MCP server 'x' not connected");
  // Ended by the close, long before the call's own time-out.
  EXPECT_LT(std::chrono::steady_clock::now() - started, kWaitLimit);
  EXPECT_TRUE(group_gone(pgid));
  EXPECT_EQ(call_text(*connection), "MCP server 'x' not connected");
  connection->close();  // again: nothing more to do
}

TEST(McpConnectionTest, AServerThatLeftFailsAtTheWriteOrTheRead) {
  FakeMcp fake({}, {"@exit"});
  auto connection = start(fake);
  // The script exits at startup, and this pause lets that happen before the first request. That
  // request still reports the exit code; the one after it finds the connection ended.
  std::this_thread::sleep_for(300ms);
  // Whether the write or the read meets it first, the call says the server left.
  EXPECT_EQ(call_text(*connection), "MCP 服务器已退出（退出码 0）");
  EXPECT_EQ(call_text(*connection), "MCP server 'fake' not connected");
}

TEST(McpConnectionTest, AProgramThatCannotStartIsReported) {
  records::McpServerConfig config;
  // The command in the config stays empty: the program that is run is the path passed as second
  // argument. The failure comes out of start() itself, with the system's text for the error.
  config.id = "none";
  try {
    McpConnection::start(config, "/nonexistent/quenlow-mcp-server");
    FAIL() << "started";
  } catch (const McpError& error) {
    EXPECT_STREQ(error.what(), "启动 MCP 服务器失败: No such file or directory");
  }
}

TEST(McpConnectionTest, TheConfigEnvironmentReachesTheServer) {
  FakeMcp fake;
  records::McpServerConfig config = fake.config("env");
  config.command = "/bin/sh";
  config.args = {"-c",
                 "read line; printf '{\"jsonrpc\":\"2.0\",\"id\":1,\"result\":\"%s\"}\\n' "
                 "\"$QUENLOW_MCP_TEST\""};
  // The shell reads the request line before it prints, and its answer can hold a fixed id of 1
  // because the first request on a connection has that id. The variable comes back as the result,
  // which shows that it reached the child.
  config.env = std::map<std::string, std::string>{{"QUENLOW_MCP_TEST", "given"}};
  auto connection = McpConnection::start(config, config.command, connection_timeouts());
  EXPECT_EQ(call_text(*connection), R"(ok: "given")");
}

}  // namespace
}  // namespace quenlow::services::mcp
