/*
 * Opens, uses and ends connections to a fake MCP server process whose answers each test scripts by
 * method name. connect_mcp_server sends initialize, the initialized notification and the two
 * listings, after which the manager holds the connection under the config's id. A listing that
 * answers an error or an odd shape counts as empty, while a timeout, a failed initialize or an
 * early exit throws McpError and registers nothing. The tests look at the bytes the fake received,
 * the log lines on stderr and the server's process group. The last ones check how a command
 * becomes a program name.
 */
#include "services/mcp/connect.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <cerrno>
#include <fstream>
#include <nlohmann/json.hpp>
#include <thread>

#include "case_name.h"
#include "fake_mcp.h"
#include "services/mcp/mcp_error.h"
#include "services/mcp/mcp_manager.h"
#include "support/log/logger.h"
#include "support/log/stream_capture.h"
#include "support/wait_limit.h"

namespace quenlow::services::mcp {
namespace {

using namespace std::chrono_literals;
using Json = nlohmann::json;
using testing::FakeMcp;
using testing::group_gone;
using testing::Methods;
using testing::result_line;

// The limit for listings is short because one test waits for it to run out. The limits for
// initialize and calls are generous, so that a slow machine does not fail tests that expect an
// answer.
McpTimeouts connect_timeouts() {
  McpTimeouts timeouts;
  timeouts.initialize = kWaitLimit;
  timeouts.list = 3s;
  timeouts.call = kWaitLimit;
  timeouts.close_grace = 500ms;
  return timeouts;
}

// Only two of the four entries are usable: the one without a name and the one that is not an
// object are skipped. The entry "bare" stays, although its description has the wrong type and its
// schema is missing. The nextCursor is not followed, since the handshake test sees a single
// tools/list request.
std::string tools_answer() {
  return result_line(
      R"({"tools":[{"name":"echo","description":"Echoes","inputSchema":{"type":"object","properties":{"text":{"type":"string"}},"required":["text"]}},)"
      R"({"description":"no name"},"not an object",{"name":"bare","description":7}],"nextCursor":"c"})");
}

// The second resource has no name and is left out, so the server counts one resource.
std::string resources_answer() {
  return result_line(
      R"({"resources":[{"uri":"file:///a","name":"a","mimeType":"text/plain"},{"uri":"file:///b"}]})");
}

class ConnectTest : public ::testing::Test {
 protected:
  // Log lines must go to stderr, because that is the stream the tests capture.
  void SetUp() override { log::init({log::Output::kStderr, std::string("")}); }

  McpManager manager_{connect_timeouts()};
};

// Ids start at 1 and only requests use them up. The initialized notification carries none, so the
// listings get 2 and 3 and the first call gets 4.
TEST_F(ConnectTest, TheHandshakeAndListingsAreByteExactAndTheFirstCallHasIdFour) {
  FakeMcp fake({{"tools/list", {{tools_answer()}}}, {"resources/list", {{resources_answer()}}}});
  log::StreamCapture capture(stderr);
  connect_mcp_server(fake.config("fake", "伪服务"), manager_);
  auto connection = manager_.find("fake");
  ASSERT_TRUE(connection);
  mcp_request(*connection, "tools/call", Json{{"name", "echo"}, {"arguments", {{"text", "hi"}}}});
  // The capture ends before the checks, so that only the connect and the call are in it. A connect
  // without trouble logs one line.
  auto lines = capture.finish();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find(std::string(" INFO quenlow::services::mcp: Connecting to MCP server: "
                                      "伪服务 (") +
                          QUENLOW_MCP_FAKE_SERVER + ")"),
            std::string::npos)
      << lines[0];
  // Each message is one line, and its keys come in alphabetical order because nlohmann::json sorts
  // them. That is why "arguments" precedes "name" although the call above gives them the other way
  // round.
  EXPECT_EQ(fake.received(),
            "{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"initialize\",\"params\":{\"capabilities\":"
            "{},\"clientInfo\":{\"name\":\"Quenlow\",\"version\":\"0.1.0\"},\"protocolVersion\":"
            "\"2024-11-05\"}}\n"
            "{\"jsonrpc\":\"2.0\",\"method\":\"notifications/initialized\"}\n"
            "{\"jsonrpc\":\"2.0\",\"id\":2,\"method\":\"tools/list\"}\n"
            "{\"jsonrpc\":\"2.0\",\"id\":3,\"method\":\"resources/list\"}\n"
            "{\"jsonrpc\":\"2.0\",\"id\":4,\"method\":\"tools/call\",\"params\":{\"arguments\":{"
            "\"text\":\"hi\"},\"name\":\"echo\"}}\n");
}

TEST_F(ConnectTest, ToolsAndResourcesAreReadLikeTheServerListedThem) {
  FakeMcp fake({{"tools/list", {{tools_answer()}}}, {"resources/list", {{resources_answer()}}}});
  connect_mcp_server(fake.config("fake"), manager_);
  auto tools = manager_.get_tools("fake");
  ASSERT_EQ(tools.size(), 2u);
  EXPECT_EQ(
      tools[0].serialize(),
      R"({"name":"echo","description":"Echoes","input_schema":{"properties":{"text":{"type":"string"}},"required":["text"],"type":"object"}})");
  // A description that is not text becomes null, and a missing schema becomes an empty object.
  EXPECT_EQ(tools[1].serialize(), R"({"name":"bare","description":null,"input_schema":{}})");
  auto statuses = manager_.list_servers();
  ASSERT_EQ(statuses.size(), 1u);
  EXPECT_EQ(statuses[0].serialize(),
            R"({"id":"fake","name":"Fake","tools_count":2,"resources_count":1,"connected":true})");
  // An unknown id gives an empty list and no error.
  EXPECT_TRUE(manager_.get_tools("other").empty());
}

TEST_F(ConnectTest, FailedListingsAreLoggedAndTheServerIsStillRegistered) {
  FakeMcp fake(
      {{"tools/list", {{R"({"jsonrpc":"2.0","id":{id},"error":{"code":-1,"message":"busy"}})"}}},
       {"resources/list",
        {{R"({"jsonrpc":"2.0","id":{id},"error":{"code":-32601,"message":"Method not found"}})"}}}});
  log::StreamCapture capture(stderr);
  connect_mcp_server(fake.config("quiet"), manager_);
  auto lines = capture.finish();
  // The connecting line comes first, then one warning for each failed listing. An error answer
  // shows that the server is alive, so it stays registered, with no tools.
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_NE(lines[1].find(" WARN quenlow::services::mcp: Failed to list tools: MCP 错误: Object "
                          "{\"code\": Number(-1), \"message\": String(\"busy\")}"),
            std::string::npos)
      << lines[1];
  EXPECT_NE(
      lines[2].find(" WARN quenlow::services::mcp: Failed to list resources: MCP 错误: Object "
                    "{\"code\": Number(-32601), \"message\": String(\"Method not found\")}"),
      std::string::npos)
      << lines[2];
  ASSERT_EQ(manager_.list_servers().size(), 1u);
  EXPECT_EQ(manager_.list_servers()[0].tools_count, 0u);
}

TEST_F(ConnectTest, AListingThatTimesOutEndsTheServerAndRegistersNothing) {
  // The fake never answers this request, so the connect lasts until the three-second listing limit
  // has passed.
  FakeMcp fake({{"tools/list", {{"@hang"}}}});
  log::StreamCapture capture(stderr);
  try {
    connect_mcp_server(fake.config("quiet"), manager_);
    FAIL() << "connected";
  } catch (const McpError& error) {
    EXPECT_STREQ(error.what(), "MCP 请求超时: tools/list");
  }
  auto lines = capture.finish();
  // The connecting line, the forced end of the process and the failed listing. Unlike an error
  // answer, silence is fatal: the server is killed and the timeout is thrown out of the connect.
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_NE(lines[1].find(" WARN quenlow::services::mcp: MCP server quiet did not answer "
                          "tools/list in time; disconnected (signal 9 (Killed))"),
            std::string::npos)
      << lines[1];
  EXPECT_NE(lines[2].find(" WARN quenlow::services::mcp: Failed to list tools: MCP 请求超时: "
                          "tools/list"),
            std::string::npos)
      << lines[2];
  EXPECT_TRUE(manager_.list_servers().empty());
}

TEST_F(ConnectTest, ListingsOfAnotherShapeGiveEmptyListsSilently) {
  // Both answers are valid results of the wrong shape: an object where the list of tools belongs,
  // and an array where an object belongs. They read as empty lists and, unlike error answers,
  // leave no warning.
  FakeMcp fake({{"tools/list", {{result_line(R"({"tools":{}})")}}},
                {"resources/list", {{result_line("[1]")}}}});
  log::StreamCapture capture(stderr);
  connect_mcp_server(fake.config("odd"), manager_);
  EXPECT_EQ(capture.finish().size(), 1u);  // only the INFO line
  EXPECT_EQ(manager_.list_servers().at(0).resources_count, 0u);
}

TEST_F(ConnectTest, AnInitializeErrorFailsTheConnectAndEndsTheServer) {
  TempDir dir;
  // The connect fails before the manager holds a connection that could be asked for its pid, so
  // the fake writes its pid and process group to a file.
  const std::string pid_file = (dir.path() / "pid").string();
  FakeMcp fake({{"initialize",
                 {{"@pid:" + pid_file,
                   R"({"jsonrpc":"2.0","id":{id},"error":{"code":-32000,"message":"bad"}})"}}}});
  try {
    connect_mcp_server(fake.config("broken"), manager_);
    FAIL() << "connected";
  } catch (const McpError& error) {
    EXPECT_STREQ(error.what(),
                 R"(MCP 错误: Object {"code": Number(-32000), "message": String("bad")})");
  }
  EXPECT_TRUE(manager_.all().empty());
  int pid = 0;
  int group = 0;
  std::ifstream(pid_file) >> pid >> group;
  // If the file is missing, `group` keeps its 0 and the test stops here instead of checking a
  // group that was never started.
  ASSERT_GT(group, 0);
  EXPECT_TRUE(group_gone(group));
}

TEST_F(ConnectTest, AProgramThatIsNotThereFailsWithTheStartText) {
  records::McpServerConfig config;
  config.id = "npx-less";
  config.command = "quenlow-no-such-program";
  try {
    connect_mcp_server(config, manager_);
    FAIL() << "connected";
  } catch (const McpError& error) {
    // The fixed prefix is followed by the system's own text for a program that does not exist.
    EXPECT_STREQ(error.what(), "启动 MCP 服务器失败: No such file or directory");
  }
}

// `startup` holds what the fake does before it reads any request, and `methods` what it does when
// a given request arrives. Together they choose the moment at which the server leaves.
struct LeftDuringHandshakeCase {
  std::string name;
  Methods methods;
  std::vector<std::string> startup;
  std::string expected;
};

// ConnectTest already derives from ::testing::Test, so only the parameter interface is added.
// TestWithParam would bring in that base a second time.
class LeftDuringHandshakeTest : public ConnectTest,
                                public ::testing::WithParamInterface<LeftDuringHandshakeCase> {};

TEST_P(LeftDuringHandshakeTest, FailsWithTheStartTextAndTheServersOwnWords) {
  FakeMcp fake(GetParam().methods, GetParam().startup);
  try {
    connect_mcp_server(fake.config("leaver"), manager_);
    FAIL() << "connected";
  } catch (const McpError& error) {
    EXPECT_EQ(error.what(), GetParam().expected);
  }
  EXPECT_TRUE(manager_.all().empty());
}

// The text has line breaks and a blank line inside, which must survive in the error; only the
// breaks at its end are trimmed.
const std::string kNodeCrash =
    "node:internal/modules/cjs/loader:1080\n  throw err;\n  ^\n\nError: Cannot find module "
    "'/srv/mcp/index.js'\n";

// Whatever the moment of the exit, even after a successful initialize, the error has the same
// prefix and then the server's stderr, or its exit code if it wrote nothing. In the long case the
// last write is 3 + 2046 = 2049 bytes. The cut falls inside 中, so the whole character goes, and an
// ellipsis stands before the 2046 letters that remain.
INSTANTIATE_TEST_SUITE_P(
    Cases, LeftDuringHandshakeTest,
    ::testing::Values(
        LeftDuringHandshakeCase{
            "ExitsBeforeReadingAnything",
            {},
            {"@stderr:" + kNodeCrash + "\n", "@exit"},
            "启动 MCP 服务器失败: node:internal/modules/cjs/loader:1080\n  throw err;\n  ^\n\n"
            "Error: Cannot find module '/srv/mcp/index.js'"},
        LeftDuringHandshakeCase{"ExitsOnInitialize",
                                {{"initialize", {{"@stderr:npm ERR! 404 Not Found\n", "@exit"}}}},
                                {},
                                "启动 MCP 服务器失败: npm ERR! 404 Not Found"},
        LeftDuringHandshakeCase{"ExitsDuringTheListings",
                                {{"tools/list", {{"@stderr:out of memory", "@exit"}}}},
                                {},
                                "启动 MCP 服务器失败: out of memory"},
        LeftDuringHandshakeCase{
            "KeepsOnlyTheLastWordsOfALongMessage",
            {},
            {"@errflood:100000", "@stderr:\xe4\xb8\xad" + std::string(2046, 'z'), "@exit"},
            "启动 MCP 服务器失败: …" + std::string(2046, 'z')},
        LeftDuringHandshakeCase{"SaysNothingOnItsStderr",
                                {},
                                {"@exit"},
                                "启动 MCP 服务器失败: 服务器未应答就退出了（退出码 0）"}),
    testing_names::NameByField<&LeftDuringHandshakeCase::name>{});

// Stderr explains a failure only when the server left without answering. Here it did answer, so
// its error is reported and the warning on stderr stays out of the message.
TEST_F(ConnectTest, AServerThatAnswersAnErrorKeepsItsTextWhateverItWroteToStderr) {
  FakeMcp fake({{"initialize",
                 {{"@stderr:warning: old config\n",
                   R"({"jsonrpc":"2.0","id":{id},"error":{"code":-1,"message":"no"}})"}}}});
  try {
    connect_mcp_server(fake.config("erring"), manager_);
    FAIL() << "connected";
  } catch (const McpError& error) {
    EXPECT_STREQ(error.what(), R"(MCP 错误: Object {"code": Number(-1), "message": String("no")})");
  }
}

TEST_F(ConnectTest, AServerFloodingItsStderrWhileWorkingNeverBlocks) {
  // Megabytes on stderr before and between the answers: far beyond what a pipe holds.
  FakeMcp fake({{"initialize", {{"@errflood:3000000", result_line("{}")}}},
                {"tools/list", {{"@errflood:3000000", tools_answer()}}},
                {"tools/call", {{"@errflood:3000000", result_line(R"({"content":[]})")}}}},
               {"@errflood:3000000"});
  // Something has to keep emptying the stderr pipe during the handshake and the call. Otherwise
  // the server would block in its write and never get to its next answer.
  connect_mcp_server(fake.config("chatty"), manager_);
  auto connection = manager_.find("chatty");
  ASSERT_TRUE(connection);
  EXPECT_EQ(connection->tools().size(), 2u);
  EXPECT_EQ(mcp_request(*connection, "tools/call", Json{{"name", "echo"}}),
            Json::parse(R"({"content":[]})"));
  // No exit message means that the server is still running after all that output.
  EXPECT_EQ(connection->exit_message(), std::nullopt);
}

TEST_F(ConnectTest, AReconnectReplacesTheOldConnectionAndEndsItsProcess) {
  FakeMcp fake;
  connect_mcp_server(fake.config("same"), manager_);
  // Holding the old connection proves that the reconnect ends its process, and not the release of
  // the last pointer. It also keeps the old address in use, so the inequality below cannot fail
  // through a reused one.
  auto first = manager_.find("same");
  // The pid serves as the group id too, as the server leads a process group of its own.
  int first_group = first->pid();
  connect_mcp_server(fake.config("same"), manager_);
  EXPECT_EQ(manager_.all().size(), 1u);
  EXPECT_NE(manager_.find("same"), first);
  EXPECT_TRUE(group_gone(first_group));
  // Lets go of the replaced connection before the second one is ended by an explicit disconnect.
  first.reset();
  int second_group = manager_.find("same")->pid();
  manager_.disconnect("same");
  EXPECT_TRUE(manager_.all().empty());
  EXPECT_TRUE(group_gone(second_group));
  manager_.disconnect("same");  // nothing left: nothing happens
}

struct ProgramCase {
  const char* command;
  const char* program;
};

class WindowsProgramTest : public ::testing::TestWithParam<ProgramCase> {};

TEST_P(WindowsProgramTest, Chooses) {
  EXPECT_EQ(windows_program_name(GetParam().command), GetParam().program);
}

// A name ending in .cmd, .exe or .bat, in upper or lower case, stays as it is, and so does
// anything with a slash or backslash. Every other name gets .cmd appended, even one with another
// extension such as runner.py. A bare ".cmd" counts as a name without an extension and becomes
// ".cmd.cmd", and ".." becomes "...cmd" by plain appending.
INSTANTIATE_TEST_SUITE_P(
    Commands, WindowsProgramTest,
    ::testing::Values(ProgramCase{"npx", "npx.cmd"}, ProgramCase{"node", "node.cmd"},
                      ProgramCase{"NPX.CMD", "NPX.CMD"}, ProgramCase{"tool.EXE", "tool.EXE"},
                      ProgramCase{"run.bat", "run.bat"},
                      ProgramCase{"C:\\tools\\node", "C:\\tools\\node"},
                      ProgramCase{"bin/node", "bin/node"},
                      ProgramCase{"runner.py", "runner.py.cmd"}, ProgramCase{".cmd", ".cmd.cmd"},
                      ProgramCase{"..", "...cmd"}, ProgramCase{"", ".cmd"}),
    quenlow::testing_names::NameByField<&ProgramCase::command>{});

// On Linux the command is passed on unchanged, so npx must not pick up the .cmd ending from the
// rows above.
TEST(ConnectProgramTest, LinuxStartsTheCommandItself) {
  EXPECT_EQ(program_for("npx"), "npx");
}

}  // namespace
}  // namespace quenlow::services::mcp
