// MCP tool calls through the real program: a saved server (the scripted MCP server, a real child
// process) is connected at start, the scripted account server's answers call its tool, and what
// the server received and what the model was sent back are read again.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "fakes/account_server.h"
#include "fakes/fake_server.h"
#include "headless_program_test.h"

namespace quenlow::e2e {
namespace {

using namespace std::chrono_literals;
using Json = nlohmann::json;
namespace fake = fakes::account;

// A streamed reply that calls `name` with `arguments` as the model wrote them.
fakes::ScriptedResponse tool_call(const std::string& id, const std::string& name,
                                  const std::string& arguments) {
  return fake::streamed(
      {fake::tool_call_delta(0, id, name, arguments), fake::finish_event("tool_calls")});
}

class McpCallsTest : public HeadlessProgramTest {
 protected:
  void SetUp() override {
    HeadlessProgramTest::SetUp();
    fake::add_title(server_, fake::status_answer(500));
  }

  // Saves the server "fake" whose tools/call takes `call_steps`, then starts the program, signs
  // in and waits until the saved server is connected; the chat's id.
  std::string start_with_server(const std::vector<std::vector<std::string>>& call_steps) {
    const Json script = {
        {"log", (root_ / "received.log").native()},
        {"methods",
         {{"tools/list", {{R"({"jsonrpc":"2.0","id":{id},"result":{"tools":[{"name":"echo"}]}})"}}},
          {"tools/call", call_steps}}}};
    std::ofstream(root_ / "script.json") << script.dump();
    const Json server = {{"id", "fake"},
                         {"name", "Fake"},
                         {"command", QUENLOW_MCP_FAKE_SERVER},
                         {"args", {(root_ / "script.json").native()}},
                         {"env", nullptr},
                         {"enabled", true}};
    launch();
    EXPECT_EQ(
        call("set_setting", {{"key", "mcp_servers"}, {"value", Json::array({server}).dump()}}),
        (Json{{"ok", nullptr}}));
    process_->close_input();
    EXPECT_TRUE(process_->wait());

    launch();  // the saved server is connected at start
    const auto until = std::chrono::steady_clock::now() + 30s;
    while (call("mcp_list_servers", Json::object())["ok"].empty() &&
           std::chrono::steady_clock::now() < until) {
      std::this_thread::sleep_for(20ms);
    }
    sign_in(server_.base_url());
    return call("create_chat", {{"model", "m"}})["ok"]["id"];
  }

  // The tools/call lines the server received, parsed.
  std::vector<Json> calls_received() const {
    std::ifstream in(root_ / "received.log");
    std::vector<Json> calls;
    for (std::string line; std::getline(in, line);) {
      const Json message = Json::parse(line, nullptr, false);
      if (message.is_object() && message.value("method", "") == "tools/call") {
        calls.push_back(message["params"]);
      }
    }
    return calls;
  }

  // The content of every tool message of the last conversation request, in order.
  std::vector<std::string> tool_messages_sent_back() const {
    std::vector<std::string> out;
    for (const auto& request : server_.requests()) {
      if (request.path != fake::kInferencePath || !request.json) continue;
      if (request.body.find(fake::kTitleMark) != std::string::npos) continue;
      out.clear();
      for (const Json& message : request.json->value("messages", Json::array())) {
        if (message.value("role", "") == "tool") out.push_back(message.value("content", ""));
      }
    }
    return out;
  }

  fakes::FakeServer server_;
};

// A trailing comma or an unclosed brace reaches the server's tool repaired; a text nothing can
// read is never sent as {} (which would run the tool's default action): the model is told why.
TEST_F(McpCallsTest, BrokenArgumentsReachTheServerRepairedAndUnreadableOnesNever) {
  fake::add_inference(server_, tool_call("c1", "mcp__fake__echo", R"({"text":"hi",})"));
  fake::add_inference(server_, tool_call("c2", "mcp__fake__echo", R"({"text":"hi")"));
  fake::add_inference(server_, tool_call("c3", "mcp__fake__echo", "please echo hi"));
  fake::add_inference(server_, fake::text_answer({"done"}));
  const std::string chat = start_with_server(
      {{R"({"jsonrpc":"2.0","id":{id},"result":{"content":[{"type":"text","text":"echoed"}]}})"}});
  EXPECT_EQ(call("send_message", {{"chatId", chat}, {"content", "echo"}}), (Json{{"ok", nullptr}}))
      << process_->error_output();
  const Json repaired = {{"arguments", {{"text", "hi"}}}, {"name", "echo"}};
  EXPECT_EQ(calls_received(), (std::vector<Json>{repaired, repaired}));
  EXPECT_EQ(tool_messages_sent_back(),
            (std::vector<std::string>{
                "echoed", "echoed",
                "Error: arguments are not valid JSON: expected value at line 1 column 1"}));
}

// A server that exits during a call: the model learns that it left, with its exit code and the
// last of what it wrote to its error output.
TEST_F(McpCallsTest, AServerThatExitsDuringACallIsNamedWithItsExitCodeAndLastWords) {
  fake::add_inference(server_, tool_call("c1", "mcp__fake__echo", R"({"text":"hi"})"));
  fake::add_inference(server_, fake::text_answer({"done"}));
  const std::string chat = start_with_server(
      {{"@stderr:Error: Cannot find module 'lodash'\n", "@stderr:Node.js v18.19.0\n", "@exit:7"}});
  EXPECT_EQ(call("send_message", {{"chatId", chat}, {"content", "echo"}}), (Json{{"ok", nullptr}}))
      << process_->error_output();
  EXPECT_EQ(tool_messages_sent_back(),
            (std::vector<std::string>{"Error: MCP 服务器已退出（退出码 7）：Error: Cannot find "
                                      "module 'lodash'\nNode.js v18.19.0"}));
  EXPECT_EQ(call("mcp_list_servers", Json::object()), (Json{{"ok", Json::array()}}));
}

}  // namespace
}  // namespace quenlow::e2e
