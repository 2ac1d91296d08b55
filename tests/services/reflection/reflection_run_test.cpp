// Reflection runs against the loopback account-server fake, a temp data folder and database.
#include "services/reflection/reflection_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "db/init/init_db.h"
#include "db/queries.h"
#include "db/test_support.h"
#include "fakes/account_server.h"
#include "fakes/golden_bodies.h"
#include "services/agent_files/workspace_key.h"
#include "services/reflection/reflection_log.h"
#include "services/reflection/reflection_tasks.h"
#include "support/http/client.h"

namespace quenlow::services::reflection {
namespace {

namespace fs = std::filesystem;
namespace fake = fakes::account;
using db::testing::read_text;
using db::testing::write_text;

// Runs whole reflections: a test seeds files and chats, queues the model's answers on a loopback
// server, starts a run and then checks the files, message rows, events and requests it left.
// Answers are used up in the order the requests arrive, so each must be queued before the run that
// needs it. The overlapping tests hold the first answer behind a gate to fix the order of two
// runs, or of a run and a user's save. The gate has to be opened before the held thread is joined,
// because that run cannot finish without its answer.
constexpr std::string_view kAgent = "agent-1";

// Member order matters. The temp folder comes first because the workspace path and the database
// are built from it, and it is destroyed last. The environment comes last because its client and
// callbacks use the session, the mutex and the recorded lists. A thread started by a test must be
// joined before the test ends, as it works on these members.
class ReflectionRun : public ::testing::Test {
 protected:
  // Signs in, so that a run gets as far as the server unless a test clears the session.
  ReflectionRun() {
    session_->set({server_.base_url(), "tok", "refresh", "bo"});
    fs::create_directories(workspace_);
  }

  // A chat of the workspace (as `work_dir`) updated at `updated_at`, with (role, text) rows.
  std::string add_chat(const std::string& title, const std::string& work_dir,
                       const std::string& updated_at,
                       const std::vector<std::pair<std::string, std::string>>& rows) {
    const db::Chat chat = db::queries::create_chat(pool_, std::nullopt, std::nullopt, work_dir);
    for (const auto& [role, text] : rows) {
      db::queries::NewMessage message;
      // The counter runs across all chats of a test, so no two messages share an id.
      message.message_id = "m" + std::to_string(++messages_);
      message.chat_id = chat.id;
      message.role = role;
      message.parts = nlohmann::json::array({{{"type", "text"}, {"text", text}}}).dump();
      db::queries::insert_message_at_end(pool_, message);
    }
    db::ConnectionRef connection(pool_);
    // Set after the messages are inserted, so that the time given by the test is the one that
    // stands. The prompt orders the chats by it.
    connection->execute("UPDATE chats SET title = '" + title + "', updated_at = '" + updated_at +
                        "' WHERE id = '" + chat.id + "'");
    return chat.id;
  }

  // A chat of the workspace without messages.
  std::string add_chat_row(const std::string& work_dir) {
    return db::queries::create_chat(pool_, std::nullopt, std::nullopt, work_dir).id;
  }

  // Runs once; "ok" or the text the run ended with.
  std::string run(const std::optional<std::string>& chat_id = std::nullopt,
                  std::string agent = std::string(kAgent)) {
    // Turning the exception into text lets one comparison cover success and failure. It also keeps
    // the exception inside the threads some tests start, where an escaping one would terminate the
    // program.
    try {
      reflect_memory(env_, agent, workspace_.native(), chat_id);
      return "ok";
    } catch (const std::exception& error) {
      return error.what();
    }
  }

  // Copies the payloads in the order they were sent. The lock is needed because a test may poll
  // this while runs on other threads are still sending.
  std::vector<std::string> events(std::string_view name) {
    std::lock_guard lock(mutex_);
    std::vector<std::string> payloads;
    for (const auto& [event, payload] : events_) {
      if (event == name) payloads.push_back(payload);
    }
    return payloads;
  }

  // The memory and its log are kept per agent and workspace, while user_profile.md lies directly
  // in the data folder and is shared by the agents.
  fs::path memory_dir() const {
    return dir_.path() / "agents" / std::string(kAgent) / "memory" /
           agent_files::workspace_key(workspace_.native());
  }

  db::testing::TempDir dir_;
  fs::path workspace_ = dir_.path() / "ws";
  db::Pool pool_ = db::init::init_db(dir_.path());
  fakes::FakeServer server_;
  std::shared_ptr<account::AccountSession> session_ = std::make_shared<account::AccountSession>();
  std::mutex mutex_;
  std::vector<std::pair<std::string, std::string>> events_;
  std::vector<std::string> synced_;
  int messages_ = 0;
  ReflectionEnvironment env_{
      pool_,
      dir_.path(),
      account::AccountClient(session_, std::make_shared<const http::Client>(), nullptr),
      [this](std::string_view event, std::string_view payload) {
        // Runs on several threads may send events at once, so the list is guarded by the same
        // mutex that events() takes.
        std::lock_guard lock(mutex_);
        events_.emplace_back(event, payload);
      },
      [this](const std::string& agent) { synced_.push_back(agent); },
      runtime::CancellationToken()};
};

TEST_F(ReflectionRun, FencedActionsChangeTheMemoryFile) {
  // The file starts with CRLF line ends and a final line break. Once changed it is written with
  // plain LF and no final line break. Two lines hold 旧的约定, so a single remove has to take out
  // both.
  write_text(memory_dir() / "memory.md",
             "# 记忆\r\n- 部署服务器在北京机房\r\n- 旧的约定 A\r\n- 旧的约定 B\r\n");
  write_text(dir_.path() / "user_profile.md", "# 用户\n");
  // The assistant message is needed: the record of the memory change is attached to it further
  // down.
  const std::string chat = add_chat("修复登录", workspace_.native(), "2026-01-02 10:00:00",
                                    {{"user", "服务器搬到上海了"}, {"assistant", "好的"}});
  fake::add_completion(server_, R"(```json
{"memory":[{"action":"update","content":"部署服务器在上海机房"},{"action":"remove","content":"旧的约定"},{"action":"add","content":"用 pnpm"}],
 "profile":[{"action":"add","content":"叫小明"}]}
```)");
  EXPECT_EQ(run(chat), "ok");
  EXPECT_EQ(read_text(memory_dir() / "memory.md"), "# 记忆\n- 部署服务器在上海机房\n- 用 pnpm");
  EXPECT_EQ(read_text(dir_.path() / "user_profile.md"), "# 用户\n- 叫小明");
  // One sync for the whole run, although both the memory and the profile changed.
  EXPECT_EQ(synced_, std::vector<std::string>{std::string(kAgent)});

  const auto requests = server_.requests();
  ASSERT_EQ(requests.size(), 1U);
  EXPECT_EQ(requests[0].path, "/api/inference/chat");
  EXPECT_EQ(requests[0].json->at("model"), "tier:performance");
  EXPECT_EQ(requests[0].json->at("max_tokens"), 4096);
  EXPECT_EQ(requests[0].json->at("stream"), false);

  // The 3 counts actions: one update, one remove that took out two lines, and one add. The profile
  // had one add.
  const std::string summary = "中期记忆更新 3 条，用户画像更新 1 条";
  EXPECT_EQ(events("reflection:progress"),
            (std::vector<std::string>{R"({"message":"正在反思记忆…","status":"running"})",
                                      R"({"message":"派遣反思模型…","status":"running"})",
                                      R"({"message":")" + summary + R"(","status":"done"})"}));
  const auto calls = events("agent:tool_call");
  ASSERT_EQ(calls.size(), 1U);
  const nlohmann::json call = nlohmann::json::parse(calls[0]);
  // The run makes up this id, so it is read from the first event. The result event and the stored
  // message must then carry the same one.
  const std::string id = call["tool_call_id"];
  EXPECT_EQ(calls[0], R"({"arguments":")" + summary + R"(","chat_id":")" + chat +
                          R"(","tool_call_id":")" + id + R"(","tool_name":"记忆更新"})");
  EXPECT_EQ(events("agent:tool_result"),
            std::vector<std::string>{R"({"chat_id":")" + chat + R"(","error":false,"result":")" +
                                     summary + R"(","tool_call_id":")" + id +
                                     R"(","tool_name":"记忆更新"})"});
  const std::vector<db::Message> rows = db::queries::get_messages(pool_, chat);
  // The second row is the assistant's message. Its own text part stays first and the tool record
  // is appended behind it.
  EXPECT_EQ(rows[1].parts, R"([{"text":"好的","type":"text"},{"arguments":")" + summary +
                               R"(","error":false,"name":"记忆更新","result":")" + summary +
                               R"(","tool_call_id":")" + id + R"(","type":"tool_use"}])");
  const auto log = read_reflection_log(memory_dir() / "reflection_log.json");
  ASSERT_EQ(log.size(), 1U);
  EXPECT_EQ(log[0].chat_id, chat);
  EXPECT_EQ(log[0].summary, summary);
  // The length of a time such as "2026-01-01 00:00:00": 10 for the date, 1 for the space, 8 for
  // the clock.
  EXPECT_EQ(log[0].time.size(), 19U);
}

TEST_F(ReflectionRun, TheConversationOfTheWorkspaceReachesThePrompt) {
  write_text(memory_dir() / "memory.md", "- m");
  // Seven rows, of which five reach the prompt: the oldest is left behind, the tool output is not
  // shown, and the four replies and the long user text remain.
  std::vector<std::pair<std::string, std::string>> many;
  many.emplace_back("user", "too old to be sent");
  many.emplace_back("tool", "tool output");
  for (int i = 0; i < 4; ++i) many.emplace_back("assistant", "reply " + std::to_string(i));
  // Longer than one message may be in the prompt: of the 1000 characters the first 800 are sent.
  many.emplace_back("user", std::string(1000, 'x'));
  // Only chats of this workspace may appear. A trailing slash still counts as the same folder, but
  // another path does not, and neither does a path that merely begins with the workspace's, even
  // though that chat is the newest of all.
  add_chat("older", "C:\\ws\\", "2026-01-01 00:00:00", {{"user", "not this folder"}});
  add_chat("first", workspace_.native() + "/", "2026-01-03 00:00:00", many);
  // A message of blanks adds no line, yet the chat keeps its heading.
  add_chat("second", workspace_.native(), "2026-01-02 00:00:00", {{"assistant", "  "}});
  add_chat("other", workspace_.native() + "x", "2026-01-05 00:00:00", {{"user", "elsewhere"}});
  // An empty object is a valid answer with no actions, so the run ends well and only the prompt
  // matters.
  fake::add_completion(server_, "{}");
  ASSERT_EQ(run(), "ok");
  const std::string prompt = fake::completion_prompt(server_.requests().at(0));
  // The newest chat comes first, and within a chat the messages run from old to new.
  const std::string expected_conversation =
      "## 会话：first（2026-01-03 00:00:00）\nAI：reply 0\nAI：reply 1\nAI：reply 2\nAI：reply 3\n"
      "用户：" +
      std::string(800, 'x') + "\n\n## 会话：second（2026-01-02 00:00:00）\n\n";
  // The whole prompt is compared, so any change of wording or spacing has to be made here too. No
  // profile file was written, which leaves the text under its heading empty.
  EXPECT_EQ(
      prompt,
      "你是记忆反思引擎。请阅读以下工作目录内最近发生的对话，提炼出值得跨对话保留的长期事实，输出 "
      "JSON。\n\n"
      "## 当前中期记忆（工作目录级，可能为空）\n- m\n\n"
      "## 当前用户画像（软件级，只放姓名/生日/爱好等用户长期事实）\n\n\n"
      "## 最近对话（用于提炼新事实）\n" +
          expected_conversation +
          "\n\n"
          "## 反思规则\n"
          "1. "
          "中期记忆：只提炼与本工作目录/"
          "项目相关的稳定事实（决策、约定、架构、坑与解法、进行中的事项）；琐碎对话不要记。\n"
          "2. "
          "用户画像：只提炼用户本人的长期事实（姓名、生日、爱好、职业等）；权重低，不要什么事都往里"
          "塞。与项目相关的内容放中期记忆，不放画像。\n"
          "3. 已有记忆不再重复添加；发现已有记忆与对话矛盾时用 update 修正。\n"
          "4. 输出严格 JSON（不要 markdown 代码块、不要多余文字）：\n"
          R"({"memory":[{"action":"add","content":"事实描述"}],"profile":[{"action":"add","content":"事实描述"}]})"
          "\naction 只能是 add / update / remove。");
}

TEST_F(ReflectionRun, A401EndsTheRunWithoutRefreshOrWrites) {
  write_text(memory_dir() / "memory.md", "- keep");
  fake::add_inference(server_, fake::status_answer(401, "expired"));
  // A refresh answer is ready on purpose: if the run tried to refresh, it would succeed and show
  // up as a second request. The count of one below rules that out.
  fake::add_refresh(server_, fake::refresh_answer("new"));
  EXPECT_EQ(run(), "服务端返回 401 Unauthorized");
  EXPECT_EQ(server_.requests().size(), 1U);
  EXPECT_EQ(events("reflection:progress").back(),
            R"({"message":"反思失败：服务端返回 401 Unauthorized","status":"error"})");
  EXPECT_EQ(read_text(memory_dir() / "memory.md"), "- keep");
  // A failed run leaves no log entry, unlike a run that finished without changes.
  EXPECT_FALSE(fs::exists(memory_dir() / "reflection_log.json"));
}

// Prose counts as an answer without actions, so the run is done rather than failed. Without a
// change there is no tool event, no sync and no edit of the chat, but the log still gets its
// entry.
TEST_F(ReflectionRun, AProseAnswerChangesNothingAndIsDone) {
  write_text(memory_dir() / "memory.md", "a\r\nb\r\n");
  const std::string chat =
      add_chat("c", workspace_.native(), "2026-01-01 00:00:00", {{"assistant", "hi"}});
  fake::add_completion(server_, "今天没有值得记住的事。");
  EXPECT_EQ(run(chat), "ok");
  EXPECT_EQ(events("reflection:progress").back(),
            R"({"message":"中期记忆更新 0 条，用户画像更新 0 条","status":"done"})");
  EXPECT_EQ(read_text(memory_dir() / "memory.md"), "a\r\nb\r\n");  // not rewritten
  EXPECT_TRUE(events("agent:tool_call").empty());
  EXPECT_TRUE(synced_.empty());
  EXPECT_EQ(db::queries::get_messages(pool_, chat)[0].parts, R"([{"text":"hi","type":"text"}])");
  EXPECT_EQ(read_reflection_log(memory_dir() / "reflection_log.json").size(), 1U);
}

// The answer is valid JSON but neither an object nor an array. The exception carries a short
// internal text, while the event carries the message meant for the user.
TEST_F(ReflectionRun, AnAnswerThatIsNoOutputFailsToParse) {
  fake::add_completion(server_, "\"a string\"");
  EXPECT_EQ(run(), "parse failed");
  EXPECT_EQ(events("reflection:progress").back(),
            R"({"message":"反思结果解析失败（模型输出格式异常）","status":"error"})");
}

TEST_F(ReflectionRun, TheLogKeepsTheNewestFifty) {
  std::vector<records::ReflectionLogEntry> entries;
  // The log is full with c0 to c49. The new entry is the 51st, so c0 drops out, c1 becomes the
  // first and the new one stands last.
  for (int i = 0; i < 50; ++i) {
    entries.push_back({"2026-01-01 00:00:00", "c" + std::to_string(i), "s" + std::to_string(i)});
  }
  write_text(memory_dir() / "reflection_log.json",
             records::ReflectionLogEntry::serialize_pretty(entries));
  fake::add_completion(server_, "{}");
  ASSERT_EQ(run(), "ok");
  const auto log = read_reflection_log(memory_dir() / "reflection_log.json");
  ASSERT_EQ(log.size(), 50U);
  EXPECT_EQ(log.front().chat_id, "c1");
  // The run was started without a chat, which the log stores as an empty id.
  EXPECT_EQ(log.back().chat_id, "");
  EXPECT_EQ(log.back().summary, "中期记忆更新 0 条，用户画像更新 0 条");
  EXPECT_TRUE(
      read_text(memory_dir() / "reflection_log.json").starts_with("[\n  {\n    \"time\": "));
}

// Each file is judged by itself: the unreadable memory and log keep their bytes, while the profile
// is still updated. The model's add for the memory is not counted, so the summary says 0 and 1.
TEST_F(ReflectionRun, FilesThatCannotBeReadOrParsedAreLeftAlone) {
  // One bad entry makes the whole log unreadable. Writing a new log over it would lose the old
  // entries, so the file stays as it is.
  const std::string broken_log = R"([{"time":"t","chat_id":"c"}])";  // an entry without summary
  write_text(memory_dir() / "reflection_log.json", broken_log);
  write_text(memory_dir() / "memory.md", "caf\xE9");  // not UTF-8
  write_text(dir_.path() / "user_profile.md", "# 用户");
  fake::add_completion(
      server_,
      R"({"memory":[{"action":"add","content":"m"}],"profile":[{"action":"add","content":"p"}]})");
  // Has to exist before the run, or the lines would not be captured.
  db::testing::LogCapture capture({"quenlow::services::reflection"});
  ASSERT_EQ(run(), "ok");
  EXPECT_EQ(read_text(memory_dir() / "reflection_log.json"), broken_log);
  EXPECT_EQ(read_text(memory_dir() / "memory.md"), "caf\xE9");
  EXPECT_EQ(read_text(dir_.path() / "user_profile.md"), "# 用户\n- p");
  EXPECT_EQ(events("reflection:progress").back(),
            R"({"message":"中期记忆更新 0 条，用户画像更新 1 条","status":"done"})");
  EXPECT_EQ(capture.lines().size(), 3U);  // the memory file, the log, the closing line
}

TEST_F(ReflectionRun, NewFilesAreWrittenOwnerOnlyThroughATempFile) {
  fake::add_completion(server_, R"({"memory":[{"action":"add","content":"first fact"}]})");
  ASSERT_EQ(run(), "ok");
  EXPECT_EQ(read_text(memory_dir() / "memory.md"), "- first fact");
  // The mask leaves out the file type and compares every permission bit, so group and others must
  // have none.
  EXPECT_EQ(fs::status(memory_dir() / "memory.md").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  // A leftover .tmp file would mean that the temp file was not moved into place or cleaned up.
  for (const auto& entry : fs::directory_iterator(memory_dir())) {
    EXPECT_FALSE(entry.path().extension() == ".tmp") << entry.path();
  }
}

// With no assistant message there is nothing to attach the tool record to. The events are still
// sent, and the user's message must not take the record instead.
TEST_F(ReflectionRun, AChatWithoutAnAssistantMessageGetsTheEventsOnly) {
  const std::string chat =
      add_chat("c", workspace_.native(), "2026-01-01 00:00:00", {{"user", "u"}});
  fake::add_completion(server_, R"({"memory":[{"action":"add","content":"x"}]})");
  ASSERT_EQ(run(chat), "ok");
  EXPECT_EQ(events("agent:tool_call").size(), 1U);
  EXPECT_EQ(events("agent:tool_result").size(), 1U);
  EXPECT_EQ(db::queries::get_messages(pool_, chat)[0].parts, R"([{"text":"u","type":"text"}])");
}

TEST_F(ReflectionRun, RefusedBeforeAnything) {
  // An agent id that would lead out of the agents folder is refused before the first progress
  // event, so the caller gets only the exception.
  EXPECT_EQ(run(std::nullopt, "../x"), "智能体不存在");
  EXPECT_TRUE(events("reflection:progress").empty());
  // This changes the environment for the rest of the test, so it follows the agent check. An empty
  // data folder is noticed only after the run has announced itself, which is why a running event
  // comes before the error.
  env_.data_dir.clear();
  EXPECT_EQ(run(), "data dir");
  EXPECT_EQ(events("reflection:progress"),
            (std::vector<std::string>{R"({"message":"正在反思记忆…","status":"running"})",
                                      R"({"message":"无法解析数据目录","status":"error"})"}));
  EXPECT_TRUE(server_.requests().empty());
}

// The task wrappers let no exception out, and the log level tells two cases apart: DEBUG when the
// run has already sent its own error event, WARN when the user was shown nothing.
TEST_F(ReflectionRun, TasksDropTheResultAndWarnOfWhatTheRunDidNotShow) {
  db::testing::LogCapture capture({"quenlow::services::reflection"});
  session_->clear();
  force_reflection_task(env_, std::string(kAgent), workspace_.native());
  EXPECT_EQ(capture.levelled_lines(),
            std::vector<std::string>{
                "DEBUG quenlow::services::reflection: reflection ended: 未登录，请先登录账号"});

  {
    // Scoped so that this use of the connection ends before the calls below need the pool.
    db::ConnectionRef connection(pool_);
    connection->execute("DROP TABLE messages");
  }
  // A chat without messages, since the table they would go into is gone.
  const std::string chat = add_chat_row(workspace_.native());
  // The session is still signed out, yet the run fails on the missing table: reading the chats
  // comes before asking the model.
  auto_reflection_task(env_, std::string(kAgent), workspace_.native(), chat);
  const std::vector<std::string> lines = capture.levelled_lines();
  // The first line is from the signed-out task above, so the warning is the second.
  ASSERT_EQ(lines.size(), 2U);
  EXPECT_TRUE(lines[1].starts_with("WARN quenlow::services::reflection: reflection task failed: "))
      << lines[1];
  // The run ends before the model is asked and sends no event of its failure.
  EXPECT_TRUE(server_.requests().empty());
  // Still the opening event, which shows that no error event followed it.
  EXPECT_EQ(events("reflection:progress").back(),
            R"({"message":"正在反思记忆…","status":"running"})");
}

// A missing sign-in is reported like a failed request, with the same prefix as the 401, and not as
// a refusal before the start.
TEST_F(ReflectionRun, SignedOutIsARequestFailure) {
  session_->clear();
  EXPECT_EQ(run(), "未登录，请先登录账号");
  EXPECT_EQ(events("reflection:progress").back(),
            R"({"message":"反思失败：未登录，请先登录账号","status":"error"})");
}

// Reflection answers held until `gate` opens.
fakes::ScriptedResponse held_completion(std::string_view content, std::string gate) {
  fakes::ScriptedResponse response = fake::whole_answer(content);
  // The server keeps this answer back until release() is called with the same gate name.
  response.gate = std::move(gate);
  return response;
}

TEST_F(ReflectionRun, TwoOverlappingRunsOfOneFolderBothKeepTheirChange) {
  write_text(memory_dir() / "memory.md", "- 旧事实");
  // The held answer goes to whichever run asks first, so the result does not depend on which
  // thread wins.
  fake::add_inference(server_,
                      held_completion(R"({"memory":[{"action":"add","content":"事实甲"}]})", "go"));
  fake::add_completion(server_, R"({"memory":[{"action":"add","content":"事实乙"}]})");
  std::thread first([this] { EXPECT_EQ(run(), "ok"); });
  std::thread second([this] { EXPECT_EQ(run(), "ok"); });
  // Both runs have started before the first answer comes.
  ASSERT_TRUE(server_.wait_for_requests(1, std::chrono::seconds(10)));
  const auto started = [this] {
    const std::vector<std::string> progress = events("reflection:progress");
    return std::count(progress.begin(), progress.end(),
                      R"({"message":"正在反思记忆…","status":"running"})") == 2;
  };
  // Polls for up to 5 seconds (1000 times 5 ms). A run sends its opening event before it waits for
  // the folder, so two of them prove that both runs are under way.
  for (int i = 0; i < 1000 && !started(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_TRUE(started());
  server_.release("go");
  first.join();
  second.join();
  EXPECT_EQ(read_text(memory_dir() / "memory.md"), "- 旧事实\n- 事实甲\n- 事实乙");
  // The second run was asked after the first had written.
  const auto requests = server_.requests();
  ASSERT_EQ(requests.size(), 2U);
  // The second prompt already holds the first run's fact. Had it been built before the wait for
  // the folder, the model would have judged an outdated memory.
  EXPECT_NE(fake::completion_prompt(requests[1]).find("- 旧事实\n- 事实甲"), std::string::npos);
  EXPECT_EQ(read_reflection_log(memory_dir() / "reflection_log.json").size(), 2U);
}

TEST_F(ReflectionRun, TheUsersOwnSaveWhileTheModelAnswersIsKept) {
  write_text(memory_dir() / "memory.md", "- 旧事实");
  write_text(dir_.path() / "user_profile.md", "# 用户");
  fake::add_inference(server_, held_completion(R"({"memory":[{"action":"add","content":"新事实"}],
      "profile":[{"action":"add","content":"叫小明"}]})",
                                               "go"));
  std::thread reflecting([this] { EXPECT_EQ(run(), "ok"); });
  // The request carries the prompt, so the run has read the old files by now. The saves below
  // therefore fall between that reading and the run's writing.
  ASSERT_TRUE(server_.wait_for_requests(1, std::chrono::seconds(10)));
  write_text(memory_dir() / "memory.md", "- 旧事实\n- 用户刚写的");
  write_text(dir_.path() / "user_profile.md", "# 用户\n- 用户自己写的");
  server_.release("go");
  reflecting.join();
  // The actions are applied to the file as it is when the answer arrives, not to the text sent in
  // the prompt, so the user's new line survives.
  EXPECT_EQ(read_text(memory_dir() / "memory.md"), "- 旧事实\n- 用户刚写的\n- 新事实");
  EXPECT_EQ(read_text(dir_.path() / "user_profile.md"), "# 用户\n- 用户自己写的\n- 叫小明");
  EXPECT_EQ(events("reflection:progress").back(),
            R"({"message":"中期记忆更新 1 条，用户画像更新 1 条","status":"done"})");
}

// Two agents have separate memory folders but one profile, so the profile has to be read again
// right before it is written.
TEST_F(ReflectionRun, RunsOfTwoAgentsBothKeepTheirProfileChange) {
  write_text(dir_.path() / "user_profile.md", "# 用户");
  fake::add_inference(
      server_, held_completion(R"({"profile":[{"action":"add","content":"叫小明"}]})", "go"));
  fake::add_completion(server_, R"({"profile":[{"action":"add","content":"用 pnpm"}]})");
  std::thread first([this] { EXPECT_EQ(run(), "ok"); });
  // Makes sure that the first run has taken the held answer. Otherwise the second agent's run
  // could get it and wait for a gate that is opened only afterwards.
  ASSERT_TRUE(server_.wait_for_requests(1, std::chrono::seconds(10)));
  // Another agent's folder is not held: its run writes the profile while the first one waits.
  EXPECT_EQ(run(std::nullopt, "agent-2"), "ok");
  server_.release("go");
  first.join();
  // The second agent's line comes first because its run finished while the first was still held.
  EXPECT_EQ(read_text(dir_.path() / "user_profile.md"), "# 用户\n- 用 pnpm\n- 叫小明");
}

TEST_F(ReflectionRun, ARunWaitingForItsFolderEndsWithTheProgram) {
  fake::add_inference(server_, held_completion("{}", "go"));
  std::thread first([this] { EXPECT_EQ(run(), "ok"); });
  ASSERT_TRUE(server_.wait_for_requests(1, std::chrono::seconds(10)));
  ReflectionEnvironment ending = env_;
  // A new token for this copy, so that cancelling it leaves the first run alone.
  ending.cancel = runtime::CancellationToken();
  ending.cancel.cancel();
  // The first run still holds the folder, so this one ends through its cancelled token instead of
  // waiting for the gate.
  EXPECT_THROW(reflect_memory(ending, std::string(kAgent), workspace_.native(), std::nullopt),
               Error);
  server_.release("go");
  first.join();
  // Only the first run reached the server.
  EXPECT_EQ(server_.requests().size(), 1U);
}

TEST_F(ReflectionRun, TheRequestIsTheGoldenBody) {
  fake::add_completion(server_, "[]");
  // The answer comes back as the model's text, not yet parsed. The prompt holds a line break,
  // quotes and Chinese characters, so the comparison with the golden body covers their escaping as
  // well.
  EXPECT_EQ(request_reflection(env_, "反思：\n- \"事实\""), "[]");
  ASSERT_EQ(server_.requests().size(), 1U);
  const std::string body = server_.requests()[0].body;
  EXPECT_TRUE(fakes::matches_golden_body("reflection", body)) << body;
}

}  // namespace
}  // namespace quenlow::services::reflection
