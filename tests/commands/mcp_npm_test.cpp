// The market's real servers from npm, installed through `mcp_install` and started with `npx -y`
// from the npm cache that the test set-up filled (offline: nothing leaves this machine).
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "command_fixture.h"
#include "commands/mcp.h"
#include "db/queries.h"
#include "db/test_support.h"
#include "services/mcp/market.h"
#include "services/mcp/mcp_manager.h"
#include "services/mcp/tool_bridge.h"
#include "support/log/logger.h"
#include "support/process/run.h"
#include "support/wait_limit.h"

namespace quenlow::commands {
namespace {

using services::mcp::McpManager;

// True while some process of the group lives, as `pgrep -g` sees it.
bool group_has_processes(int pgid) {
  // pgrep exits with 0 when at least one process matches and with 1 when none does. If it yields
  // no exit status, the group is taken as empty.
  process::Command command;
  command.program = "pgrep";
  command.args = {"-g", std::to_string(pgid)};
  auto captured = process::run_captured(command);
  return captured.result.status && captured.result.status->code() == 0;
}

// Runs real server processes under a manager that the commands and the tests share, so a test can
// look up a process id or call a tool directly while installing and disconnecting through the
// dispatcher.
class McpNpmTest : public CommandFixture {
 protected:
  // The environment has to be set before the first install, because the server processes inherit
  // it: the npm values keep npx on the local cache, and the other two place the servers' data in
  // this test's folder.
  McpNpmTest() {
    log::init({log::Output::kStderr, std::string("")});
    ::setenv("npm_config_cache", QUENLOW_MCP_NPM_CACHE, 1);
    ::setenv("npm_config_offline", "true", 1);
    ::setenv("npm_config_update_notifier", "false", 1);
    ::setenv("QUENLOW_DATA_DIR", dir_.c_str(), 1);
    ::setenv("MEMORY_FILE_PATH", (dir_ / "memory.jsonl").c_str(), 1);
    app_.states().manage(manager_);
  }
  ~McpNpmTest() override {
    // Stops the servers while their data folder is still named in the environment. The base
    // destructor calls shutdown again, so shutdown must accept a second call.
    app_.shutdown(kWaitLimit);
    ::unsetenv("QUENLOW_DATA_DIR");
  }

  db::Pool& pool() { return *app_.state<db::Pool>(); }

  // A failed ASSERT leaves this helper but not the test that called it, so the checks after an
  // install still run.
  void install(const std::string& id) {
    ASSERT_EQ(invoke("mcp_install", nlohmann::json{{"id", id}}.dump()), "ok null");
  }

  services::mcp::McpCallOutcome call(const std::string& name, const nlohmann::json& arguments) {
    return services::mcp::call_mcp_tool(manager_.get(), name, arguments);
  }

  std::shared_ptr<McpManager> manager_ = std::make_shared<McpManager>();
};

TEST(McpNpmPackagesTest, TheSetUpInstallsExactlyTheMarketsPins) {
  std::string pins = QUENLOW_MCP_NPM_PACKAGES;
  for (const char* id : {"mcp-memory", "mcp-filesystem"}) {
    // The second argument of the market row must appear in the package list the build passes in.
    // If one is changed alone, the offline cache no longer holds what the install asks for.
    const auto* row = services::mcp::find_market_row(id);
    ASSERT_TRUE(row);
    EXPECT_NE(pins.find(row->args[1]), std::string::npos) << row->args[1];
  }
}

TEST_F(McpNpmTest, BothServersConnectListTheirToolsAndAnswerCalls) {
  install("mcp-memory");
  install("mcp-filesystem");

  // substr(3) removes the "ok " prefix; an error answer would then fail to parse as JSON.
  auto servers = nlohmann::json::parse(invoke("mcp_list_servers", "{}").substr(3));
  ASSERT_EQ(servers.size(), 2u) << servers;
  for (const auto& server : servers) {
    auto tools = nlohmann::json::parse(
        invoke("mcp_get_tools", nlohmann::json{{"serverId", server["id"]}}.dump()).substr(3));
    EXPECT_GT(tools.size(), 3u) << server;
    // The count in the server list must agree with the list that mcp_get_tools gives for the same
    // server.
    EXPECT_EQ(server["tools_count"].get<std::size_t>(), tools.size());
    EXPECT_TRUE(server["connected"].get<bool>());
  }
  EXPECT_EQ(servers[0]["name"], "文件系统访问");  // id order: mcp-filesystem, mcp-memory
  EXPECT_EQ(servers[1]["name"], "知识图谱记忆");

  // Tool names are built as `mcp__`, the server id, `__` and the tool. The extra pair of braces
  // makes `entities` a list that holds one object.
  auto created = call(
      "mcp__mcp-memory__create_entities",
      {{"entities", {{{"name", "Ada"}, {"entityType", "person"}, {"observations", {"数学家"}}}}}});
  EXPECT_FALSE(created.is_error) << created.text;
  // A second call reads the entity back, which shows that the server kept it between calls.
  auto graph = call("mcp__mcp-memory__read_graph", nlohmann::json::object());
  EXPECT_FALSE(graph.is_error) << graph.text;
  EXPECT_NE(graph.text.find("数学家"), std::string::npos) << graph.text;

  auto chat = db::queries::create_chat(pool(), std::nullopt, std::nullopt, std::nullopt);
  // The reference names the server rather than the tool: `mcp__mcp-memory__read_graph` is stored
  // with the name `mcp-memory`.
  EXPECT_TRUE(services::mcp::record_mcp_reference(pool(), chat.id, "mcp__mcp-memory__read_graph"));
  auto refs = db::queries::list_agent_refs(pool(), chat.id);
  ASSERT_EQ(refs.size(), 1u);
  EXPECT_EQ(refs[0].kind, "mcp");
  EXPECT_EQ(refs[0].name, "mcp-memory");

  std::ofstream(dir_ / "note.txt") << "hello from the data folder\n";
  auto read = call("mcp__mcp-filesystem__read_text_file", {{"path", (dir_ / "note.txt").string()}});
  EXPECT_FALSE(read.is_error) << read.text;
  EXPECT_EQ(read.text, "hello from the data folder\n");
  // Outside the data folder the server refuses, flagging its result as an error.
  auto refused = call("mcp__mcp-filesystem__read_text_file", {{"path", "/etc/hostname"}});
  EXPECT_TRUE(refused.is_error) << refused.text;
  EXPECT_NE(refused.text.find("Access denied"), std::string::npos) << refused.text;
}

TEST_F(McpNpmTest, AReinstallLeavesOneEntryAndNoOrphanProcess) {
  install("mcp-memory");
  // The process id doubles as the group id, since each server leads its own group. Checking the
  // group also covers the node process that npx starts, which could outlive npx itself.
  int first_group = manager_->find("mcp-memory")->pid();
  ASSERT_TRUE(group_has_processes(first_group));
  install("mcp-memory");
  // The old group must be gone by the time the second install answers; there is no waiting here.
  EXPECT_FALSE(group_has_processes(first_group));
  auto saved = mcp::load_mcp_servers(pool());
  ASSERT_EQ(saved.size(), 1u);
  EXPECT_EQ(saved[0].id, "mcp-memory");
  EXPECT_EQ(manager_->all().size(), 1u);
  int second_group = manager_->find("mcp-memory")->pid();
  EXPECT_TRUE(group_has_processes(second_group));

  // Disconnecting both stops the process group and deletes the saved entry.
  EXPECT_EQ(invoke("mcp_disconnect_server", R"({"id":"mcp-memory"})"), "ok null");
  EXPECT_FALSE(group_has_processes(second_group));
  EXPECT_TRUE(mcp::load_mcp_servers(pool()).empty());
}

TEST_F(McpNpmTest, AnInstallKeepsASavedEntryItCannotRead) {
  // This entry stands for one the loader cannot turn into a server. Installing and disconnecting
  // must leave its text exactly as it was, so rewriting the list from the parsed entries alone
  // would lose it.
  const std::string unreadable = R"({"id":"old","name":"Old","command":"npx"})";
  db::queries::set_setting(pool(), "mcp_servers", "[" + unreadable + "]");
  install("mcp-memory");
  const auto saved = db::queries::get_setting(pool(), "mcp_servers");
  ASSERT_TRUE(saved);
  // The new entry goes after the old one; the rest of its text is left open.
  EXPECT_TRUE(saved->starts_with("[" + unreadable + R"(,{"id":"mcp-memory",)")) << *saved;
  EXPECT_EQ(invoke("mcp_disconnect_server", R"({"id":"mcp-memory"})"), "ok null");
  EXPECT_EQ(db::queries::get_setting(pool(), "mcp_servers"), "[" + unreadable + "]");
}

TEST_F(McpNpmTest, ACrashedServerIsReapedLoggedAndAnsweredAtOnce) {
  install("mcp-memory");
  const int group = manager_->find("mcp-memory")->pid();
  // Capturing begins after the install, so the comparison below sees just the lines that the crash
  // causes.
  db::testing::LogCapture capture({"quenlow::services::mcp"});
  // A negative id sends the signal to the whole group.
  ASSERT_EQ(::kill(-group, SIGKILL), 0);  // npx and the node server it started
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // The exit is noticed in the background, so the list is polled for up to 10 seconds. The loop
  // also ends at the deadline, which is why the list is checked once more afterwards.
  while (invoke("mcp_list_servers", "{}") != "ok []" && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_EQ(invoke("mcp_list_servers", "{}"), "ok []");
  // waitpid would return the process id for a zombie and 0 for a child still running; -1 means
  // there is no such child any more.
  EXPECT_EQ(::waitpid(group, nullptr, WNOHANG), -1);  // reaped: no zombie left
  EXPECT_EQ(capture.lines(),
            (std::vector<std::string>{"quenlow::services::mcp: MCP server mcp-memory exited; "
                                      "disconnected (signal 9 (Killed))"}));
  // A call to a server that is gone must fail at once, not wait for a reply that cannot come.
  auto started = std::chrono::steady_clock::now();
  auto outcome = call("mcp__mcp-memory__read_graph", nlohmann::json::object());
  EXPECT_TRUE(outcome.is_error);
  EXPECT_EQ(outcome.text, "MCP server 'mcp-memory' not connected");
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(500));
}

}  // namespace
}  // namespace quenlow::commands
