/*
 * Checks the path from a tool name such as "mcp__s__echo" to a server's answer and back to an
 * outcome for the caller. The fixture connects scripted servers to one manager;
 * collect_mcp_tools() lists what they offer, and call_mcp_tool() splits the name, finds the server
 * and sends the call. Failures come back as an outcome with is_error set and the message as its
 * text, not as an exception. The last test covers noting in a chat's records which server was
 * used.
 */
#include "services/mcp/tool_bridge.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <set>

#include "case_name.h"
#include "db/init/init_db.h"
#include "db/queries.h"
#include "db/test_support.h"
#include "fake_mcp.h"
#include "services/mcp/connect.h"
#include "services/mcp/mcp_manager.h"
#include "services/tools/registry.h"
#include "support/log/logger.h"
#include "support/wait_limit.h"

namespace quenlow::services::mcp {
namespace {

using namespace std::chrono_literals;
using testing::FakeMcp;
using testing::result_line;

struct SplitCase {
  const char* name;
  std::optional<McpToolName> expected;
};

class SplitTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitTest, Splits) {
  auto got = split_mcp_tool_name(GetParam().name);
  // Stops here on a mismatch, so the expected value below is not read when it is empty.
  ASSERT_EQ(got.has_value(), GetParam().expected.has_value()) << GetParam().name;
  if (got) {
    EXPECT_EQ(got->server_id, GetParam().expected->server_id);
    EXPECT_EQ(got->tool_name, GetParam().expected->tool_name);
  }
}

// The server id lies between the first and the second "__", and the rest is the tool name, even
// with more "__" in it: "mcp__a__b__c__d" gives "a" and "b__c__d". Two separators are required,
// but the parts may be empty, as in "mcp____". The prefix itself is not compared, so "x__y__z"
// splits as well.
INSTANTIATE_TEST_SUITE_P(
    Names, SplitTest,
    ::testing::Values(SplitCase{"mcp__context7__search", McpToolName{"context7", "search"}},
                      SplitCase{"mcp__s__get__item", McpToolName{"s", "get__item"}},
                      SplitCase{"mcp__a__b__c__d", McpToolName{"a", "b__c__d"}},
                      SplitCase{"mcp__github", std::nullopt}, SplitCase{"mcp__", std::nullopt},
                      SplitCase{"mcp____", McpToolName{"", ""}},
                      SplitCase{"x__y__z", McpToolName{"y", "z"}}),
    quenlow::testing_names::NameByField<&SplitCase::name>{});

McpTimeouts bridge_timeouts() {
  McpTimeouts timeouts;
  timeouts.initialize = kWaitLimit;
  timeouts.list = kWaitLimit;
  // Short, because tests with a silent server wait it out in full. Connecting keeps the generous
  // limit, so that a slow start does not fail a test.
  timeouts.call = 1s;
  timeouts.close_grace = 300ms;
  return timeouts;
}

class ToolBridgeTest : public ::testing::Test {
 protected:
  void SetUp() override { log::init({log::Output::kStderr, std::string("")}); }

  // Connects a fake whose tools/call takes `steps`, under `id`.
  void connect(
      const std::string& id, std::vector<std::vector<std::string>> call_steps,
      const std::string& tools =
          R"({"tools":[{"name":"echo"},{"name":"get__item","description":"Gets","inputSchema":{"type":"object"}}]})") {
    fakes_.push_back(std::make_unique<FakeMcp>(testing::Methods{
        {"tools/list", {{result_line(tools)}}}, {"tools/call", std::move(call_steps)}}));
    connect_mcp_server(fakes_.back()->config(id), manager_);
  }

  McpCallOutcome call(std::string_view name, std::string_view arguments = "{}") {
    return call_mcp_tool(&manager_, name, nlohmann::json::parse(arguments));
  }

  // Declared before the manager and so destroyed after it: the scripts and logs stay on disk until
  // the manager is gone. The pointers keep a fake in place when the vector grows.
  std::vector<std::unique_ptr<FakeMcp>> fakes_;
  McpManager manager_{bridge_timeouts()};
};

void expect_outcome(const McpCallOutcome& outcome, bool is_error, const std::string& text) {
  EXPECT_EQ(outcome.is_error, is_error) << outcome.text;
  EXPECT_EQ(outcome.text, text);
}

TEST_F(ToolBridgeTest, CollectedToolsFollowTheBuiltInsAsDefinitions) {
  // Having no manager and having a manager without servers both give an empty list.
  EXPECT_TRUE(collect_mcp_tools(nullptr).empty());
  EXPECT_TRUE(collect_mcp_tools(&manager_).empty());
  connect("s", {});
  connect("b", {}, R"({"tools":[]})");
  auto refs = collect_mcp_tools(&manager_);
  ASSERT_EQ(refs.size(), 2u);
  auto registry = tools::builtin_tools();
  auto definitions = tools::tool_definitions(registry, refs);
  ASSERT_EQ(definitions.size(), registry.size() + 2);
  // MCP tools come after the built-in ones, so the first sits at index registry.size(). This one
  // was listed with a name only, which shows the defaults: an empty description, an empty object
  // as parameters, and not read-only.
  const auto& echo = definitions[registry.size()];
  EXPECT_EQ(echo.name, "mcp__s__echo");
  EXPECT_EQ(echo.description, "");
  EXPECT_EQ(echo.parameters, nlohmann::json::object());
  EXPECT_FALSE(echo.read_only);
  const auto& item = definitions[registry.size() + 1];
  EXPECT_EQ(item.name, "mcp__s__get__item");
  EXPECT_EQ(item.description, "Gets");
  EXPECT_EQ(item.parameters, nlohmann::json::parse(R"({"type":"object"})"));
}

// The one scripted step answers all three calls. Its text parts are joined with a newline and the
// image is left out. The server sees the bare tool name, without the "mcp__s__" prefix, and
// arguments that are not an object, here [1], are passed on as they are. The first call has id 4
// because connecting has already used 1 to 3.
TEST_F(ToolBridgeTest, TheCallIsSentWithArgumentsBeforeName) {
  connect(
      "s",
      {{result_line(
          R"({"content":[{"type":"text","text":"one"},{"type":"image","data":"x"},{"type":"text","text":"two"}]})")}});
  expect_outcome(call("mcp__s__echo", R"({"text":"hi","n":2})"), false, "one\ntwo");
  expect_outcome(call("mcp__s__get__item", "{}"), false, "one\ntwo");
  expect_outcome(call("mcp__s__echo", "[1]"), false, "one\ntwo");
  std::string received = fakes_.back()->received();
  EXPECT_NE(
      received.find(
          R"({"jsonrpc":"2.0","id":4,"method":"tools/call","params":{"arguments":{"n":2,"text":"hi"},"name":"echo"}})"),
      std::string::npos)
      << received;
  EXPECT_NE(
      received.find(
          R"({"jsonrpc":"2.0","id":5,"method":"tools/call","params":{"arguments":{},"name":"get__item"}})"),
      std::string::npos)
      << received;
  EXPECT_NE(
      received.find(
          R"({"jsonrpc":"2.0","id":6,"method":"tools/call","params":{"arguments":[1],"name":"echo"}})"),
      std::string::npos)
      << received;
}

struct ResultCase {
  const char* name;
  std::string answer;
  bool is_error;
  std::string text;
};

// WithParamInterface adds the parameter alone. TestWithParam would bring in ::testing::Test a
// second time, as the fixture already derives from it.
class ToolResultTest : public ToolBridgeTest, public ::testing::WithParamInterface<ResultCase> {};

TEST_P(ToolResultTest, BecomesTheOutcome) {
  connect("s", {{GetParam().answer}});
  expect_outcome(call("mcp__s__echo"), GetParam().is_error, GetParam().text);
}

// Content that holds no text gives an empty string, while a result without content is shown whole,
// indented by two spaces and with sorted keys. An isError flag of true marks the outcome as failed
// but keeps the server's text. An error answer and a time-out also become failed outcomes.
INSTANTIATE_TEST_SUITE_P(
    Results, ToolResultTest,
    ::testing::Values(
        ResultCase{"OnlyAnImage", result_line(R"({"content":[{"type":"image","data":"x"}]})"),
                   false, ""},
        ResultCase{"NoContent", result_line(R"({"b":1,"a":[true]})"), false,
                   "{\n  \"a\": [\n    true\n  ],\n  \"b\": 1\n}"},
        ResultCase{"NullResult", R"({"jsonrpc":"2.0","id":{id}})", false, "null"},
        ResultCase{
            "FlaggedError",
            result_line(R"({"isError":true,"content":[{"type":"text","text":"no such entity"}]})"),
            true, "no such entity"},
        ResultCase{"FlagFalse",
                   result_line(R"({"isError":false,"content":[{"type":"text","text":"ok"}]})"),
                   false, "ok"},
        ResultCase{"RpcError",
                   R"({"jsonrpc":"2.0","id":{id},"error":{"code":-32602,"message":"bad"}})", true,
                   R"(MCP 错误: Object {"code": Number(-32602), "message": String("bad")})"},
        ResultCase{"Silence", "@hang", true, "MCP 请求超时: tools/call"}),
    [](const auto& row) { return std::string(row.param.name); });

// The call that meets the exit reports the exit code, and by the time it returns the server has
// left the list. The other server must go on answering.
TEST_F(ToolBridgeTest, ACrashedServerLeavesTheListAndItsCallsFailAtOnce) {
  connect("crash", {{"@exit"}});
  connect("live", {{result_line(R"({"content":[{"type":"text","text":"up"}]})")}});
  expect_outcome(call("mcp__crash__echo"), true, "MCP 服务器已退出（退出码 0）");
  std::vector<std::string> listed;
  for (const auto& status : manager_.list_servers()) listed.push_back(status.id);
  EXPECT_EQ(listed, (std::vector<std::string>{"live"}));
  auto started = std::chrono::steady_clock::now();
  expect_outcome(call("mcp__crash__echo"), true, "MCP server 'crash' not connected");
  // Half the call limit of 1 s, so a call that had waited for its time-out again would fail this
  // check.
  EXPECT_LT(std::chrono::steady_clock::now() - started, 500ms);
  expect_outcome(call("mcp__live__echo"), false, "up");
}

TEST_F(ToolBridgeTest, ATimedOutServerIsDroppedAndTheNextCallAnswersAtOnce) {
  connect("slow", {{"@hang"}});
  expect_outcome(call("mcp__slow__echo"), true, "MCP 请求超时: tools/call");
  EXPECT_TRUE(manager_.list_servers().empty());
  auto started = std::chrono::steady_clock::now();
  expect_outcome(call("mcp__slow__echo"), true, "MCP server 'slow' not connected");
  EXPECT_LT(std::chrono::steady_clock::now() - started, 500ms);
}

TEST_F(ToolBridgeTest, NamesThatReachNoServer) {
  connect("s", {});
  expect_outcome(call("mcp__github"), true, "Invalid MCP tool name: mcp__github");
  expect_outcome(call("mcp__gh__x"), true, "MCP server 'gh' not connected");
  expect_outcome(call_mcp_tool(nullptr, "mcp__s__echo", nlohmann::json::object()), true,
                 "MCP manager not available");
  // The name is checked before the manager: with both unusable, the message is about the name.
  expect_outcome(call_mcp_tool(nullptr, "mcp__s", nlohmann::json::object()), true,
                 "Invalid MCP tool name: mcp__s");
  manager_.disconnect("s");
  expect_outcome(call("mcp__s__echo"), true, "MCP server 's' not connected");
}

// The result tells whether the name could be split, not whether a row was written. A second tool
// of the same server adds no row, so three valid names leave two references, "github" and "a".
TEST_F(ToolBridgeTest, ASuccessfulCallRecordsTheServerOnce) {
  db::testing::TempDir dir;
  db::Pool pool = db::init::init_db(dir.path());
  auto chat = db::queries::create_chat(pool, std::nullopt, std::nullopt, std::nullopt);
  EXPECT_TRUE(record_mcp_reference(pool, chat.id, "mcp__github__create_issue"));
  EXPECT_TRUE(record_mcp_reference(pool, chat.id, "mcp__github__list"));
  EXPECT_TRUE(record_mcp_reference(pool, chat.id, "mcp__a__b__c"));
  EXPECT_FALSE(record_mcp_reference(pool, chat.id, "mcp__github"));
  auto refs = db::queries::list_agent_refs(pool, chat.id);
  ASSERT_EQ(refs.size(), 2u);
  // A set, so the test does not depend on the order in which the references are listed.
  std::set<std::string> names;
  for (const auto& ref : refs) {
    EXPECT_EQ(ref.kind, "mcp");
    names.insert(ref.name);
  }
  EXPECT_EQ(names, (std::set<std::string>{"a", "github"}));

  db::testing::LogCapture capture({"quenlow::services::mcp"});
  // The chat does not exist, so the write fails. That is logged and not thrown, and the result is
  // still true because the name is valid.
  EXPECT_TRUE(record_mcp_reference(pool, "no-such-chat", "mcp__x__y"));
  auto lines = capture.lines();
  ASSERT_EQ(lines.size(), 1u);
  // rfind() with position 0 returns 0 only if the line starts with this text. What follows is the
  // reason for the failure, which is not compared.
  EXPECT_EQ(
      lines[0].rfind("quenlow::services::mcp: Failed to record mcp ref for chat no-such-chat: ", 0),
      0u)
      << lines[0];
}

}  // namespace
}  // namespace quenlow::services::mcp
