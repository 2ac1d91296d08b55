// Runs with the environment of the application handle reach its windows, its debug log and its
// data folder.
#include "services/agent/loop/app_environment.h"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "core/app.h"
#include "db/init/init_db.h"
#include "db/queries.h"
#include "db/test_support.h"
#include "fakes/account_server.h"
#include "services/agent/run/mcp_tools.h"
#include "services/indexer/indexer_state.h"
#include "services/mcp/mcp_manager.h"
#include "services/permission/permission_responders.h"
#include "services/prompt/system_prompt.h"

namespace quenlow::services::agent {
namespace {

namespace fake = fakes::account;

// A host without windows that records the events sent to them.
class RecordingHost : public core::Host {
 public:
  void emit(std::string_view event, std::string_view payload) override {
    // Both emit and events() take the lock, so a run may emit from another thread while a test
    // reads the list.
    std::lock_guard lock(mutex_);
    // Name and payload are joined by one blank, so a test can compare an event as one string, or
    // just its start.
    events_.push_back(std::string(event) + " " + std::string(payload));
  }
  // Events addressed to one window are dropped here and do not appear in events().
  void emit_to(std::string_view, std::string_view, std::string_view) override {}
  bool has_window(std::string_view) override { return false; }
  void create_window(const core::WindowSpec&) override {}
  void show_window(std::string_view) override {}
  void open_with_system(std::string_view) override {}
  std::vector<std::string> open_dialog(const core::OpenDialogOptions&) override { return {}; }
  std::optional<std::string> save_dialog(const core::SaveDialogOptions&) override { return {}; }

  // Hands out a copy made under the lock, so a caller can index the result without holding the
  // mutex.
  std::vector<std::string> events() const {
    std::lock_guard lock(mutex_);
    return events_;
  }

 private:
  // Mutable because the const events() has to lock it too.
  mutable std::mutex mutex_;
  std::vector<std::string> events_;
};

// One whole run against a fake server. The directory, the session and the loop registry are set up
// before the run starts, and the events, the log and the dump are read after it has returned.
TEST(AppEnvironment, RunsSendEventsToTheWindowsAndTraceIntoDebugLog) {
  db::testing::TempDir dir;
  // The last argument makes setenv replace a value that is already set. The variable belongs to
  // the whole process, so the test removes it at its end. It names the same directory as
  // set_data_dir below, and the log and the request dump are looked for there.
  ASSERT_EQ(setenv("QUENLOW_DATA_DIR", dir.path().c_str(), 1), 0);
  const db::Pool pool = db::init::init_db(dir.path());
  const std::string chat_id =
      db::queries::create_chat(pool, std::nullopt, std::nullopt, std::nullopt).id;
  fakes::FakeServer server;
  fake::add_inference(server, fake::text_answer({"hello"}));
  // The title request fails on purpose. The title event expected below carries "hi", the user's
  // own message, so the chat gets a title even without an answer from the title service.
  fake::add_title(server, fake::status_answer(500));

  RecordingHost host;
  runtime::TaskPool tasks;
  core::App app(host, tasks);
  app.set_data_dir(dir.path());
  auto session = std::make_shared<services::account::AccountSession>();
  // The base URL sends the run's requests to the fake server. The second value, "access", is also
  // the word that must not turn up in the debug log.
  session->set({server.base_url(), "access", "refresh", "alice"});
  app.states().manage(session);
  // The test keeps its own pointer to the registry so that it can check the registry after the
  // run.
  auto loops = std::make_shared<RunningLoops>();
  app.states().manage(loops);

  const AgentRunResult result = run_agent_loop(app, pool, {chat_id, "hi", std::nullopt, {}, {}});
  ASSERT_TRUE(result.ok) << result.text;
  EXPECT_EQ(result.text, "hello");
  const std::vector<std::string> events = host.events();
  // An assertion rather than an expectation, because the lines below index the list. The fourth
  // event is counted here but its text is not compared.
  ASSERT_EQ(events.size(), 4U) << testing::PrintToString(events);
  EXPECT_EQ(events[0], R"(chat:title_updated {"chat_id":")" + chat_id + R"(","title":"hi"})");
  // rfind with position 0 can match at the start and nowhere else, so this is a prefix test. The
  // usage numbers in the payload are left open.
  EXPECT_EQ(events[1].rfind("agent:context_usage ", 0), 0U) << events[1];
  EXPECT_EQ(events[2], R"(agent:stream_chunk {"chat_id":")" + chat_id +
                           R"(","content":"hello","reasoning":null,"done":false,"usage":null})");
  const std::string log = db::testing::read_text(dir.path() / "debug.log");
  // The "] " closes the time stamp in front of the message, so the match has to begin where the
  // message begins.
  EXPECT_NE(log.find("] run_agent_loop ENTER chat=" + chat_id), std::string::npos);
  // The session's access value was the literal "access", so finding that word would mean it had
  // been written to the log.
  EXPECT_EQ(log.find("access"), std::string::npos);
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "req_dump_iter1.json"));
  // A finished run has taken itself out of the registry by the time run_agent_loop returns.
  EXPECT_EQ(loops->size(), 0U);
  unsetenv("QUENLOW_DATA_DIR");
}

// debug.log's lines without their time stamps.
std::vector<std::string> debug_lines(const std::filesystem::path& file) {
  std::vector<std::string> lines;
  const std::string text = db::testing::read_text(file);
  // The step is at the end of the body, where start moves past the newline. A text that ends in a
  // newline leaves start equal to the size, so no empty last line is added.
  for (std::size_t start = 0; start < text.size();) {
    const std::size_t end = text.find('\n', start);
    // Without a further newline, end is npos and the length is huge; substr cuts it down to the
    // rest of the text.
    const std::string line = text.substr(start, end - start);
    // Drops everything up to and including the first "] ", so "[stamp] run_agent_loop ENTER"
    // becomes "run_agent_loop ENTER". The helper counts on that mark being in each line, and a
    // later "] " within the message stays.
    lines.push_back(line.substr(line.find("] ") + 2));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return lines;
}

// The first inference request fails with 500 and the second one streams, so the log has to show
// two iterations of one run.
TEST(AppEnvironment, AFirstRequestCarriesTheSystemPromptAndDebugLogEveryTraceLineInOrder) {
  db::testing::TempDir dir;
  ASSERT_EQ(setenv("QUENLOW_DATA_DIR", dir.path().c_str(), 1), 0);
  const db::Pool pool = db::init::init_db(dir.path());
  const std::string chat_id =
      db::queries::create_chat(pool, std::nullopt, std::nullopt, std::nullopt).id;
  db::queries::update_chat_title(pool, chat_id, "named");  // no title request
  // The workspace is a directory of its own, apart from the data directory that holds the database
  // and the log.
  db::testing::TempDir workspace;
  db::testing::write_text(workspace.path() / "a.txt", "alpha");
  fakes::FakeServer server;
  // Answers are used in the order they are added: this one is for iteration 1, the stream below
  // for iteration 2.
  fake::add_inference(server, fake::status_answer(500));
  // 120 writes apart, so the body arrives in more than 51 pieces.
  std::vector<std::string> pieces;
  for (int index = 0; index < 120; ++index) pieces.push_back(fake::content_delta("x"));
  pieces.push_back(fake::finish_event("stop"));
  // The pause between writes keeps pieces from being merged on the way. Some may still arrive
  // together, so the test below does not expect a fixed number of them.
  fake::add_inference(server, fake::streamed(pieces, std::chrono::milliseconds(3)));

  RecordingHost host;
  runtime::TaskPool tasks;
  core::App app(host, tasks);
  app.set_data_dir(dir.path());
  auto session = std::make_shared<services::account::AccountSession>();
  session->set({server.base_url(), "access", "refresh", "alice"});
  app.states().manage(session);
  app.states().manage(std::make_shared<RunningLoops>());

  // The mention points at the file written above and accounts for the "mentions=1" line in the
  // log.
  const std::string message = "@[file:" + (workspace.path() / "a.txt").string() + "] look";
  const AgentRunResult result =
      run_agent_loop(app, pool, {chat_id, message, std::nullopt, workspace.path(), {}});
  ASSERT_TRUE(result.ok) << result.text;

  const std::vector<fakes::RecordedRequest> requests = server.requests();
  // Both requests are inference requests, the failed one and its repeat. A title request would
  // have made a third.
  ASSERT_EQ(requests.size(), 2U);
  // The optional is dereferenced unchecked, so the test relies on init_db having created this
  // built-in agent.
  const db::Agent agent = *db::queries::get_agent(pool, "builtin-xiaoq");
  // The expected prompt comes from the same builder, given the workspace and the stored agent. The
  // test therefore checks that the run passes the right inputs and sends the result, not how the
  // prompt is worded.
  const std::string prompt = prompt::build_system_prompt(
      workspace.path(), {}, {"小Q", agent.system_prompt, "balanced", "", {}, {}, {}, true});
  EXPECT_EQ((*requests[0].json)["messages"][0]["content"], prompt);
  EXPECT_EQ((*requests[0].json)["messages"][0]["role"], "system");

  const std::string url = server.base_url() + "/api/inference/chat";
  std::vector<std::string> lines = debug_lines(dir.path() / "debug.log");
  // Then every 50th piece of the body: 51, 101, … as many as the pieces that arrived.
  std::size_t every_fiftieth = 0;
  // Takes the periodic chunk lines off the end, checking each number on the way. Nineteen lines
  // are fixed, so with 21 lines the last must be chunk 50 * 2 + 1 = 101, then with 20 lines chunk
  // 51, and at 19 the loop stops. A line with a wrong number stays in the list and makes the
  // comparison below fail.
  while (lines.size() > 19 && lines.back() == fmt::format("run_agent_loop iter2 chunk {}",
                                                          50 * (lines.size() - 19) + 1)) {
    lines.pop_back();
    ++every_fiftieth;
  }
  // At least 51 pieces must have arrived, or the periodic trace would go untested.
  EXPECT_GE(every_fiftieth, 1U);
  // The whole list is compared, so a missing, additional or reordered trace line fails the test.
  EXPECT_EQ(lines,
            (std::vector<std::string>{
                "run_agent_loop ENTER chat=" + chat_id + " mode=chat model=deepseek-v4-flash",
                "run_agent_loop pre awareness/memory",
                "run_agent_loop post awareness/memory",
                "run_agent_loop pre list_installed_skills",
                "run_agent_loop system prompt built",
                "run_agent_loop pre states lock",
                "run_agent_loop post states lock",
                "run_agent_loop mentions=1",
                "run_agent_loop enriched prompt built",
                "run_agent_loop context built history=0",
                "run_agent_loop pre insert user msg",
                "run_agent_loop user msg inserted",
                "run_agent_loop iter1 pre HTTP POST " + url,
                "run_agent_loop iter1 HTTP status=500 Internal Server Error",
                "run_agent_loop iter1 status=500 body_dump: ",
                "run_agent_loop iter2 pre HTTP POST " + url,
                "run_agent_loop iter2 HTTP status=200 OK",
                "run_agent_loop iter2 streaming start",
                "run_agent_loop iter2 chunk 1",
            }));
  unsetenv("QUENLOW_DATA_DIR");
}

// The tool stage of an application's runs reaches its permission questions, its MCP servers and
// its index state.
TEST(AppEnvironment, RunsReachTheQuestionsTheMcpServersAndTheIndexOfTheApp) {
  db::testing::TempDir dir;
  const db::Pool pool = db::init::init_db(dir.path());
  RecordingHost host;
  runtime::TaskPool tasks;
  core::App app(host, tasks);
  // The pointers are kept so that the test can compare them with those in the environment.
  auto questions = std::make_shared<permission::PermissionResponders>();
  auto indexer = std::make_shared<indexer::IndexerState>();
  app.states().manage(questions);
  app.states().manage(indexer);
  app.states().manage(std::make_shared<mcp::McpManager>());

  // The states are registered before the environment is built from the application.
  const AgentEnvironment env = app_agent_environment(app, pool);
  // Comparing shared pointers compares addresses: the environment must hold the application's own
  // object, not an equal copy.
  EXPECT_EQ(env.permissions, questions);
  EXPECT_EQ(env.indexer, indexer);
  // Must hold before the two calls below dereference it.
  ASSERT_TRUE(env.mcp);
  // No server was connected, so there are no tools to collect.
  EXPECT_TRUE(env.mcp->collect().empty());
  // The middle part of the tool name selects the server: "mcp__files__read" leads to 'files' in
  // the message below. The failure comes back as a result and not as an exception.
  const tools::ToolResult call = env.mcp->call("mcp__files__read", nlohmann::json::object(), {});
  EXPECT_FALSE(call.ok());
  EXPECT_EQ(call.text(), "MCP server 'files' not connected");
}

// Calls the hook twice, first while the index flag is taken and then while it is free, and tells
// the two apart by the requests that reach the server.
TEST(AppEnvironment, TheRefreshHookIndexesWithTheApplicationsSessionAndFlag) {
  db::testing::TempDir dir;
  const db::Pool pool = db::init::init_db(dir.path());
  db::testing::TempDir workspace;
  db::testing::write_text(workspace.path() / "a.txt", "alpha");
  fakes::FakeServer server;
  fake::add_embeddings(server, fake::embeddings_answer(4));

  RecordingHost host;
  runtime::TaskPool tasks;
  core::App app(host, tasks);
  auto session = std::make_shared<services::account::AccountSession>();
  session->set({server.base_url(), "access", "refresh", "alice"});
  app.states().manage(session);
  auto indexer = std::make_shared<indexer::IndexerState>();
  app.states().manage(indexer);

  const AgentEnvironment env = app_agent_environment(app, pool);
  ASSERT_TRUE(env.index_workspace);
  {
    // The claim lasts until the inner block ends. Without that block the second call would find
    // the flag taken as well.
    const auto held = indexer->try_claim();
    env.index_workspace(workspace.path());  // another pass holds the flag: nothing happens
  }
  // No embeddings request was made, so the hook gave up before doing any work.
  EXPECT_TRUE(server.requests().empty());
  env.index_workspace(workspace.path());
  // The count is checked without waiting, so the hook has to finish its pass before it returns.
  // One small file takes one request.
  ASSERT_EQ(server.requests().size(), 1U);
  // The full list is compared, which also shows that the blocked call sent no progress event.
  EXPECT_EQ(host.events(),
            std::vector<std::string>{
                R"(index:progress {"indexed":1,"total":1,"done":true,"error":null})"});
}

}  // namespace
}  // namespace quenlow::services::agent
