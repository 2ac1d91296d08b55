/*
 * Exercises the MCP server commands through the dispatcher, against a real database setting and
 * fake server processes. The fixture registers an `McpManager` with the app, so commands find the
 * same manager that the tests hold. A typical test stores a list under the `mcp_servers` setting,
 * runs `restore_mcp_servers` to connect its enabled entries, then invokes commands and compares
 * the answers, the stored text and the captured log lines. Stored and connected are separate
 * states: listing shows connected servers, while the market's `installed` flag follows the stored
 * list. Much of the checking is on exact stored bytes, because entries that cannot be read must
 * survive later writes.
 */
#include "commands/mcp.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <cerrno>
#include <nlohmann/json.hpp>

#include "command_fixture.h"
#include "db/queries.h"
#include "db/test_support.h"
#include "services/mcp/fake_mcp.h"
#include "services/mcp/mcp_manager.h"
#include "support/log/logger.h"
#include "support/wait_limit.h"

namespace quenlow::commands {
namespace {

using namespace std::chrono_literals;
using services::mcp::McpManager;
using services::mcp::testing::FakeMcp;

// The initialize, list and call waits get the suite's full limit, so a slow machine does not turn
// a passing case into a timeout error.
services::mcp::McpTimeouts patient_timeouts() {
  services::mcp::McpTimeouts timeouts;
  timeouts.initialize = kWaitLimit;
  timeouts.list = kWaitLimit;
  timeouts.call = kWaitLimit;
  timeouts.close_grace = 300ms;
  return timeouts;
}

// `manager_` is initialized before the constructor body registers it. On teardown the destructor
// body runs first, so the app is shut down while the manager and the base fixture's members still
// exist.
class McpCommandsTest : public CommandFixture {
 protected:
  McpCommandsTest() {
    log::init({log::Output::kStderr, std::string("")});
    app_.states().manage(manager_);
  }
  ~McpCommandsTest() override { app_.shutdown(kWaitLimit); }

  db::Pool& pool() { return *app_.state<db::Pool>(); }
  // Empty when the setting was never written, which is a different result from the stored text
  // `[]`. Tests use this to tell "no write happened" from "an empty list was written".
  std::optional<std::string> saved() { return db::queries::get_setting(pool(), "mcp_servers"); }
  // Writes the raw setting text without going through `save_mcp_servers`, so malformed lists can
  // be stored as well.
  void save(const std::string& text) { db::queries::set_setting(pool(), "mcp_servers", text); }

  std::shared_ptr<McpManager> manager_ = std::make_shared<McpManager>(patient_timeouts());
};

// Takes the JSON alone, so callers cut the three characters of "ok " with `substr(3)` first. The
// ids keep the order of the answer.
std::vector<std::string> ids_of(const std::string& answer_json) {
  std::vector<std::string> ids;
  for (const auto& entry : nlohmann::json::parse(answer_json)) ids.push_back(entry["id"]);
  return ids;
}

TEST_F(McpCommandsTest, TheMarketListsFiveRowsAndWhichAreSaved) {
  std::string answer = invoke("mcp_market_list", "{}");
  // A prefix test: `rfind` with position 0 can match only at the start. It is an ASSERT because
  // the text after the prefix is parsed next.
  ASSERT_EQ(answer.rfind("ok ", 0), 0u) << answer;
  auto entries = nlohmann::json::parse(answer.substr(3));
  ASSERT_EQ(entries.size(), 5u);
  for (const auto& entry : entries) {
    EXPECT_TRUE(entry["needs_node"].get<bool>());
    EXPECT_FALSE(entry["installed"].get<bool>());
  }
  // The order is part of the expectation. The checks below rely on it, with puppeteer at index 4
  // and context7 at index 0.
  EXPECT_EQ(ids_of(answer.substr(3)),
            (std::vector<std::string>{"context7", "mcp-memory", "sequential-thinking",
                                      "mcp-filesystem", "puppeteer"}));
  // The entry is stored with `enabled` false and still counts as installed, so the flag depends on
  // being saved and not on being enabled.
  save(R"([{"id":"puppeteer","name":"P","command":"npx","args":[],"enabled":false}])");
  auto marked = nlohmann::json::parse(invoke("mcp_market_list", "{}").substr(3));
  EXPECT_TRUE(marked[4]["installed"].get<bool>());
  EXPECT_FALSE(marked[0]["installed"].get<bool>());
}

TEST_F(McpCommandsTest, InstallingAnIdThatIsNoMarketRow) {
  // Ids match by exact case: the market has `context7`, so `Context7` is refused. A refusal leaves
  // the setting unwritten.
  EXPECT_EQ(invoke("mcp_install", R"({"id":"Context7"})"), "err 市场里不存在该服务: Context7");
  EXPECT_EQ(invoke("mcp_install", R"({"id":""})"), "err 市场里不存在该服务: ");
  EXPECT_FALSE(saved());
}

TEST_F(McpCommandsTest, TheSavedListReadsStrictlyAndWritesEnvAsNull) {
  EXPECT_TRUE(mcp::load_mcp_servers(pool()).empty());
  save(R"({"id":"a"})");
  EXPECT_TRUE(mcp::load_mcp_servers(pool()).empty());  // no list at all
  // The extra `type` field does not prevent reading, but it is gone once the list is written
  // again. `env` is written as an explicit null and not left out.
  save(
      R"([{"id":"a","name":"A","command":"c","args":["x"],"env":null,"enabled":false,"type":"stdio"}])");
  auto servers = mcp::load_mcp_servers(pool());
  ASSERT_EQ(servers.size(), 1u);
  mcp::save_mcp_servers(pool(), servers);
  EXPECT_EQ(saved(),
            R"([{"id":"a","name":"A","command":"c","args":["x"],"env":null,"enabled":false}])");
  mcp::save_mcp_servers(pool(), {});
  EXPECT_EQ(saved(), "[]");
}

TEST_F(McpCommandsTest, AnUnreadableEntryIsKeptAsItIsAndTheOthersAreUsed) {
  FakeMcp fake;
  // The space after the first comma makes a reformatted copy visible. The entry is 46 characters
  // long, so the expected error column 46 is its closing brace.
  const std::string broken = R"({"id":"b", "name":"B","command":"c","args":[]})";  // no `enabled`
  const std::string doubled =
      R"({"id":"d","name":"D","command":"c","args":[],"enabled":true,"enabled":false})";
  // The space before the broken entry lies between elements, so it may go on rewriting, unlike the
  // one inside the entry. The expected text further down has no such space.
  save("[" + fake.config("a", "A").serialize() + ", " + broken + "," + doubled + "," +
       fake.config("c", "C").serialize() + "]");
  db::testing::LogCapture capture({"quenlow::commands::mcp"});
  mcp::restore_mcp_servers(app_);
  EXPECT_EQ(ids_of(invoke("mcp_list_servers", "{}").substr(3)),
            (std::vector<std::string>{"a", "c"}));
  // Positions count from zero in the stored list, so the broken entries are 1 and 2. Columns count
  // from the start of the entry, not of the whole list: column 69 ends the second `enabled` key.
  EXPECT_EQ(capture.lines(),
            (std::vector<std::string>{
                "quenlow::commands::mcp: saved mcp server 1 cannot be read and is kept as it is: "
                "missing field `enabled` at line 1 column 46",
                "quenlow::commands::mcp: saved mcp server 2 cannot be read and is kept as it is: "
                "duplicate field `enabled` at line 1 column 69"}));

  // Disconnecting another server and even the unreadable one's id keeps it, byte for byte.
  EXPECT_EQ(invoke("mcp_disconnect_server", R"({"id":"a"})"), "ok null");
  // The entry's id is not matched because the entry could not be read. The command still answers
  // ok, and the entry stays.
  EXPECT_EQ(invoke("mcp_disconnect_server", R"({"id":"b"})"), "ok null");
  EXPECT_EQ(saved(), "[" + broken + "," + doubled + "," + fake.config("c", "C").serialize() + "]");
  EXPECT_EQ(ids_of(invoke("mcp_list_servers", "{}").substr(3)), (std::vector<std::string>{"c"}));
}

// A stored text that is no list as a whole (cut short, an object) reads as no server, and the
// next change keeps it aside, with a WARN line, before it writes the new list.
TEST_F(McpCommandsTest, AStoredTextThatIsNoListIsKeptAsideBeforeANewListIsWritten) {
  FakeMcp fake;
  // One complete entry, then the first 20 characters of another and no closing bracket. The
  // complete entry is not rescued, since the text is judged as a whole.
  const std::string cut = "[" + fake.config("a", "A").serialize() + "," +
                          fake.config("b", "B").serialize().substr(0, 20);
  const std::string object = fake.config("c", "C").serialize();
  save(cut);
  // This load comes before the capture starts, so what it logs is not among the two lines counted
  // below.
  EXPECT_TRUE(mcp::load_mcp_servers(pool()).empty());
  db::testing::LogCapture capture({"quenlow::commands::mcp"});
  // No server has this id, yet the command rewrites the list, which is what triggers keeping the
  // old text aside.
  EXPECT_EQ(invoke("mcp_disconnect_server", R"({"id":"x"})"), "ok null");
  EXPECT_EQ(saved(), "[]");
  EXPECT_EQ(db::queries::get_setting(pool(), "mcp_servers.unreadable"), cut);
  const std::vector<std::string> lines = capture.lines();
  ASSERT_EQ(lines.size(), 2U);
  // Only the start is compared, as the parser's own message follows.
  EXPECT_EQ(lines[0].rfind("quenlow::commands::mcp: saved mcp servers are not a list: ", 0), 0U)
      << lines[0];
  EXPECT_EQ(lines[1],
            "quenlow::commands::mcp: saved mcp servers that are not a list are kept under the "
            "setting mcp_servers.unreadable");

  // A second one goes beside the first, which stays as it was.
  save(object);
  mcp::save_mcp_servers(pool(), {fake.config("d", "D")});
  EXPECT_EQ(saved(), "[" + fake.config("d", "D").serialize() + "]");
  EXPECT_EQ(db::queries::get_setting(pool(), "mcp_servers.unreadable"), cut);
  EXPECT_EQ(db::queries::get_setting(pool(), "mcp_servers.unreadable.2"), object);
}

TEST_F(McpCommandsTest, ASaveOverAListThatCannotBeReadIsSkippedWithWarnLines) {
  db::testing::TempDir dir;
  // A database without tables makes the read of the setting itself fail, unlike stored text that
  // is read but does not parse.
  db::Pool empty = db::Pool::open(dir.path() / "empty.db");  // no tables
  db::testing::LogCapture capture({"quenlow::commands::mcp"});
  mcp::save_mcp_servers(empty, {});
  // What is stored cannot even be read, so nothing is written over it.
  auto lines = capture.lines();
  EXPECT_EQ(lines,
            (std::vector<std::string>{"quenlow::commands::mcp: saved mcp servers cannot be read: "
                                      "error returned from database: no such table: app_settings",
                                      "quenlow::commands::mcp: save mcp servers skipped: the saved "
                                      "list could not be read"}));
}

TEST_F(McpCommandsTest, RestoreConnectsTheEnabledServersAroundABrokenOne) {
  FakeMcp first;
  FakeMcp third;
  records::McpServerConfig broken = first.config("broken", "Broken");
  // The path does not exist, so starting the process fails and the restore must go on to the
  // entries after it.
  broken.command = "/nonexistent/quenlow-mcp";
  records::McpServerConfig disabled = first.config("off", "Off");
  disabled.enabled = false;
  mcp::save_mcp_servers(
      pool(), {first.config("one", "One"), broken, disabled, third.config("three", "Three")});
  db::testing::LogCapture capture({"quenlow::commands::mcp"});
  mcp::restore_mcp_servers(app_);
  EXPECT_EQ(ids_of(invoke("mcp_list_servers", "{}").substr(3)),
            (std::vector<std::string>{"one", "three"}));
  // The disabled entry is passed over without a log line. Only the failed start is reported.
  EXPECT_EQ(capture.lines(),
            (std::vector<std::string>{"quenlow::commands::mcp: restore mcp server broken failed: "
                                      "启动 MCP 服务器失败: No such file or directory"}));
  EXPECT_EQ(mcp::load_mcp_servers(pool()).size(), 4u);  // nothing written back
}

TEST_F(McpCommandsTest, RestoreWithNothingSavedDoesNothing) {
  db::testing::LogCapture capture({"quenlow::commands::mcp", "quenlow::services::mcp"});
  mcp::restore_mcp_servers(app_);
  EXPECT_TRUE(manager_->all().empty());
  EXPECT_TRUE(capture.lines().empty());
}

TEST_F(McpCommandsTest, ListingToolsAndDisconnecting) {
  FakeMcp fake(
      {{"tools/list",
        {{services::mcp::testing::result_line(
            R"({"tools":[{"name":"echo","inputSchema":{"type":"object","properties":{}}}]})")}}}});
  // Two entries share one id. The later one wins, as the name "Own again" in the answer below
  // shows.
  mcp::save_mcp_servers(pool(), {fake.config("own", "Own"), fake.config("own", "Own again")});
  mcp::restore_mcp_servers(app_);
  EXPECT_EQ(
      invoke("mcp_list_servers", "{}"),
      R"(ok [{"id":"own","name":"Own again","tools_count":1,"resources_count":0,"connected":true}])");
  // A missing description is answered as null, and the schema's keys come out sorted: `properties`
  // precedes `type`, although the fake sent them the other way round.
  EXPECT_EQ(
      invoke("mcp_get_tools", R"({"serverId":"own"})"),
      R"(ok [{"name":"echo","description":null,"input_schema":{"properties":{},"type":"object"}}])");
  EXPECT_EQ(invoke("mcp_get_tools", R"({"serverId":"none"})"), "ok []");
  // Read before disconnecting, because the manager no longer lists the server afterwards.
  int group = manager_->find("own")->pid();
  EXPECT_EQ(invoke("mcp_disconnect_server", R"({"id":"own"})"), "ok null");
  // The leader is reaped by the disconnect; init may still be reaping the rest of the group.
  EXPECT_TRUE(poll_until([&] { return ::kill(-group, 0) != 0 && errno == ESRCH; }));
  EXPECT_EQ(invoke("mcp_list_servers", "{}"), "ok []");
  EXPECT_EQ(saved(), "[]");  // both entries of the id are gone
}

TEST_F(McpCommandsTest, DisconnectingWhatIsNeitherConnectedNorSaved) {
  // Nothing was stored before, but the command still writes an empty list, so the setting now
  // exists.
  EXPECT_EQ(invoke("mcp_disconnect_server", R"({"id":"ghost"})"), "ok null");
  EXPECT_EQ(saved(), "[]");
  EXPECT_EQ(invoke("mcp_disconnect_server", "{}"),
            "err invalid args `id` for command `mcp_disconnect_server`: command "
            "mcp_disconnect_server missing required key id");
}

}  // namespace
}  // namespace quenlow::commands
