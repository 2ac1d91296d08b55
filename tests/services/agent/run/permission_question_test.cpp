// The permission gate with its question to the user, against a temp database and the loopback
// account-server fake.
#include "services/agent/run/permission_question.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "case_name.h"
#include "db/queries.h"
#include "services/agent/loop_fixture.h"
#include "services/agent/run/agent_state.h"
#include "services/command_safety/shell_lexer.h"
#include "services/permission/permission_store.h"
#include "support/wait_limit.h"

namespace quenlow::services::agent::testing {
namespace {

namespace fake = fakes::account;
using Json = nlohmann::json;
using permission::PermissionMode;

enum class Gate { kAllow, kRefuse, kAsk };

std::string to_string(Gate gate) {
  switch (gate) {
    case Gate::kAllow:
      return "allow";
    case Gate::kRefuse:
      return "refuse";
    case Gate::kAsk:
      return "ask";
  }
  return "?";
}

class PermissionQuestionTest : public LoopTest {
 protected:
  // What the gate does with the call: a question is seen by its event (the wait then ends at
  // once on a cancelled token).
  Gate gate(PermissionMode mode, const std::string& tool, const Json& arguments) {
    const std::size_t asked = events_.payloads("agent:permission_request").size();
    const runtime::CancellationToken token;
    token.cancel();
    const tools::TypedCall call = tools::builtin_tools().read_call(tool, arguments);
    const bool allowed = check_tool_permission(
        {env_, chat_id_, call, "m", "reason given", mode, token, dir_.path()});
    if (allowed) return Gate::kAllow;
    return events_.payloads("agent:permission_request").size() > asked ? Gate::kAsk : Gate::kRefuse;
  }

  // A run whose first reply calls Bash with `command` after writing `content`; `then` are the
  // inference answers after it.
  std::future<AgentRunResult> start_bash_run(const std::string& command, const std::string& content,
                                             const std::vector<fakes::ScriptedResponse>& then) {
    std::vector<std::string> payloads;
    if (!content.empty()) payloads.push_back(fake::content_delta(content));
    payloads.push_back(
        fake::tool_call_delta(0, "call-b", "Bash", Json{{"command", command}}.dump()));
    payloads.push_back(fake::finish_event("tool_calls"));
    fake::add_inference(server_, fake::streamed(payloads));
    for (const fakes::ScriptedResponse& response : then) fake::add_inference(server_, response);
    return std::async(std::launch::async, [this] { return run("clean up"); });
  }

  Json wait_for_question() {
    EXPECT_TRUE(events_.wait_for([](const std::vector<Event>& events) {
      for (const Event& event : events) {
        if (event.name == "agent:permission_request") return true;
      }
      return false;
    }));
    return Json::parse(events_.payloads("agent:permission_request").at(0));
  }

  void answer(const Json& question, bool yes) {
    std::optional<permission::PendingPermission> pending =
        permissions_->take(question["tool_use_id"]);
    ASSERT_TRUE(pending);
    EXPECT_EQ(pending->chat_id, chat_id_);
    EXPECT_EQ(pending->tool_name, "Bash");
    pending->responder.send(yes);
  }
};

TEST_F(PermissionQuestionTest, ModesTimesTools) {
  struct Call {
    std::string tool;
    Json arguments;
  };
  const std::vector<Call> calls = {
      {"Read", {{"file_path", "/a"}}},      {"TodoWrite", {{"todos", Json::array()}}},
      {"Write", {{"file_path", "/a"}}},     {"Bash", {{"command", "ls -la"}}},
      {"Bash", {{"command", "rm -rf /x"}}}, {"mcp__s__t", Json::object()},
  };
  constexpr Gate A = Gate::kAllow, R = Gate::kRefuse, Q = Gate::kAsk;
  const std::vector<std::pair<PermissionMode, std::vector<Gate>>> table = {
      {PermissionMode::kDefault, {A, A, A, A, Q, A}},
      {PermissionMode::kAcceptEdits, {A, A, A, A, Q, A}},
      {PermissionMode::kPlan, {A, A, R, R, R, R}},
      {PermissionMode::kAuto, {A, A, A, A, A, A}},
      {PermissionMode::kBypassPermissions, {A, A, A, A, A, A}},
      {PermissionMode::kDontAsk, {R, R, R, R, R, R}},
  };
  for (const auto& [mode, expected] : table) {
    for (std::size_t i = 0; i < calls.size(); ++i) {
      EXPECT_EQ(to_string(gate(mode, calls[i].tool, calls[i].arguments)), to_string(expected[i]))
          << permission::to_string(mode) << " " << calls[i].tool << " " << calls[i].arguments;
    }
  }
  EXPECT_EQ(permissions_->size(), 0U);
}

// The gate judges the command the Bash record read, where the call runs: a value of another type
// is no command, and the call's own "cwd" moves the place a relative write lands.
TEST_F(PermissionQuestionTest, BashIsJudgedByTheCommandAndFolderItsRecordRead) {
  for (const Json& arguments : {Json(), Json::object(), Json{{"command", 5}},
                                Json{{"command", Json::array({"rm", "-rf"})}}, Json("rm -rf /")}) {
    EXPECT_EQ(gate(PermissionMode::kDefault, "Bash", arguments), Gate::kAllow) << arguments;
  }
  EXPECT_EQ(gate(PermissionMode::kDefault, "Bash", {{"command", ": > notes.txt"}}), Gate::kAllow);
  EXPECT_EQ(gate(PermissionMode::kDefault, "Bash", {{"command", ": > notes.txt"}, {"cwd", "/etc"}}),
            Gate::kAsk);
  EXPECT_EQ(gate(PermissionMode::kDefault, "Bash", {{"command", ": > notes.txt"}, {"cwd", 7}}),
            Gate::kAllow);
  EXPECT_EQ(permissions_->size(), 0U);
}

// The stored answers of the chat come before the mode's rules, as rows of tool_permissions:
// DontAsk runs exactly what the chat allowed, Plan runs an always-allowed tool, an allowed Bash
// runs whatever its command; a deny row or an allow without always-allow counts for nothing,
// and another chat is not affected.
TEST_F(PermissionQuestionTest, StoredAlwaysAllowAnswersComeBeforeTheModesBlock) {
  const Json rm = {{"command", "rm -rf /x"}};
  for (const char* tool : {"Bash", "Write", "mcp__s__t", "Read"}) {
    permission::record_tool_permission(pool_, chat_id_, tool, "allow", true);
  }
  permission::record_tool_permission(pool_, chat_id_, "Edit", "deny", true);
  permission::record_tool_permission(pool_, chat_id_, "Glob", "allow", false);
  permission::record_tool_permission(pool_, chat_id_, "mcp__s__other", "allow", true);
  struct Row {
    PermissionMode mode;
    std::string tool;
    Json arguments;
    Gate gate;
  };
  const std::vector<Row> rows = {
      {PermissionMode::kDontAsk, "Read", {}, Gate::kAllow},
      {PermissionMode::kDontAsk, "Bash", rm, Gate::kAllow},
      {PermissionMode::kDontAsk, "Write", {}, Gate::kAllow},
      {PermissionMode::kDontAsk, "mcp__s__t", {}, Gate::kAllow},
      {PermissionMode::kDontAsk, "Edit", {}, Gate::kRefuse},
      {PermissionMode::kDontAsk, "Glob", {}, Gate::kRefuse},
      {PermissionMode::kDontAsk, "Grep", {}, Gate::kRefuse},
      {PermissionMode::kPlan, "Bash", rm, Gate::kAllow},
      {PermissionMode::kPlan, "Write", {}, Gate::kAllow},
      {PermissionMode::kPlan, "mcp__s__t", {}, Gate::kAllow},
      {PermissionMode::kPlan, "mcp__s__t2", {}, Gate::kRefuse},
      {PermissionMode::kPlan, "Edit", {}, Gate::kRefuse},
      {PermissionMode::kPlan, "TodoWrite", {}, Gate::kAllow},
      {PermissionMode::kDefault, "Bash", rm, Gate::kAllow},
      {PermissionMode::kAcceptEdits, "Bash", rm, Gate::kAllow},
      {PermissionMode::kAuto, "Bash", rm, Gate::kAllow},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(to_string(gate(row.mode, row.tool, row.arguments)), to_string(row.gate))
        << permission::to_string(row.mode) << " " << row.tool;
  }

  chat_id_ = db::queries::create_chat(pool_, std::nullopt, std::nullopt, std::nullopt).id;
  EXPECT_EQ(gate(PermissionMode::kDefault, "Bash", rm), Gate::kAsk);
  EXPECT_EQ(gate(PermissionMode::kDontAsk, "Read", {}), Gate::kRefuse);
  EXPECT_EQ(gate(PermissionMode::kPlan, "Write", {}), Gate::kRefuse);
  EXPECT_EQ(permissions_->size(), 0U);
}

TEST_F(PermissionQuestionTest, TheIntentIsTheReplyTextOrTheModelsSentence) {
  const std::string reply(500, 'r');
  EXPECT_EQ(permission_intent(env_, "m", "  " + reply + "  ", "rm x", {}), std::string(300, 'r'));
  EXPECT_TRUE(inference_requests().empty());

  fake::add_inference(server_, fake::whole_answer("  删除构建目录。 \n"));
  EXPECT_EQ(permission_intent(env_, "m1", " \t ", "rm -rf build", {}), "删除构建目录。");
  const std::vector<Json> bodies = inference_bodies();
  ASSERT_EQ(bodies.size(), 1U);
  EXPECT_EQ(bodies[0], (Json{{"max_tokens", 200},
                             {"messages",
                              {{{"content", std::string(kIntentSystemPrompt)}, {"role", "system"}},
                               {{"content", "rm -rf build"}, {"role", "user"}}}},
                             {"model", "m1"},
                             {"stream", false},
                             {"temperature", 0.3}}));
  EXPECT_EQ(inference_requests()[0].header("Authorization"), "Bearer access-1");
}

TEST_F(PermissionQuestionTest, AnUnusableIntentAnswerGivesTheFallback) {
  fake::add_inference(server_, fake::status_answer(500, "boom"));
  fake::add_inference(server_, fake::whole_answer("   "));
  fake::add_inference(server_, fakes::ScriptedResponse::text(200, "not json"));
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(permission_intent(env_, "m", "", "rm x", {}), kFallbackIntent) << i;
  }
  session_->clear();
  EXPECT_EQ(permission_intent(env_, "m", "", "rm x", {}), kFallbackIntent);
  EXPECT_EQ(inference_requests().size(), 3U);
}

TEST_F(PermissionQuestionTest, AnApprovedDangerousCommandRuns) {
  const std::filesystem::path doomed = dir_.path() / "doomed";
  std::filesystem::create_directories(doomed);
  std::future<AgentRunResult> running =
      start_bash_run("rm -rf " + doomed.string(), "",
                     {fake::whole_answer("删除目录"), fake::text_answer({"removed"})});
  const Json question = wait_for_question();
  EXPECT_EQ(question["chat_id"], chat_id_);
  EXPECT_EQ(question["tool_name"], "Bash");
  EXPECT_EQ(question["command"], "rm -rf " + doomed.string());
  EXPECT_EQ(question["intent"], "删除目录");
  EXPECT_NE(question["tool_use_id"], "call-b");
  EXPECT_EQ(question["tool_use_id"].get<std::string>().size(), 36U);
  const std::vector<Json> bodies = inference_bodies();
  ASSERT_EQ(bodies.size(), 2U);
  EXPECT_EQ(bodies[1]["max_tokens"], 200);
  EXPECT_EQ(bodies[1]["temperature"], 0.3);
  EXPECT_TRUE(std::filesystem::exists(doomed));
  answer(question, true);
  const AgentRunResult result = running.get();
  ASSERT_TRUE(result.ok) << result.text;
  EXPECT_EQ(result.text, "removed");
  EXPECT_FALSE(std::filesystem::exists(doomed));
  EXPECT_EQ(permissions_->size(), 0U);
}

TEST_F(PermissionQuestionTest, ADeniedCommandGetsTheRefusalText) {
  const std::filesystem::path kept = dir_.path() / "kept";
  std::filesystem::create_directories(kept);
  std::future<AgentRunResult> running =
      start_bash_run("rm -rf " + kept.string(), "Cleaning.", {fake::text_answer({"fine"})});
  const Json question = wait_for_question();
  EXPECT_EQ(question["intent"], "Cleaning.");
  answer(question, false);
  ASSERT_TRUE(running.get().ok);
  EXPECT_TRUE(std::filesystem::exists(kept));
  const Json tool_message = inference_bodies().at(1)["messages"][3];
  EXPECT_EQ(tool_message["content"],
            "用户拒绝执行该命令（默认模式）。不要再次尝试相同或相似的命令，请改用其它方法继续任务，"
            "或向用户说明需要该命令的原因。被拒命令：rm -rf " +
                kept.string());
  const Json result = Json::parse(events_.payloads("agent:tool_result").at(0));
  EXPECT_EQ(result["error"], true);
  EXPECT_EQ(result["result"], tool_message["content"]);
}

TEST_F(PermissionQuestionTest, AnInterruptWhileAskingEndsTheRunAndTheQuestion) {
  std::future<AgentRunResult> running = start_bash_run("rm -rf /nonexistent/q", "Removing.", {});
  wait_for_question();
  EXPECT_EQ(permissions_->size(), 1U);
  db::testing::LogCapture log({"quenlow::services::agent"});
  EXPECT_EQ(send_agent_control(*loops_, chat_id_, Interrupt{}), std::nullopt);
  ASSERT_EQ(running.wait_for(kWaitLimit), std::future_status::ready);
  EXPECT_TRUE(running.get().ok);
  EXPECT_EQ(permissions_->size(), 0U);
  EXPECT_EQ(events_.payloads("agent:interrupted"),
            std::vector<std::string>{R"({"chat_id":")" + chat_id_ + R"("})"});
  const std::vector<std::string> lines = log.lines();
  EXPECT_NE(std::find(lines.begin(), lines.end(),
                      "quenlow::services::agent: Permission wait cancelled for tool: Bash"),
            lines.end());
  EXPECT_EQ(inference_requests().size(), 1U);
  EXPECT_EQ(loops_->size(), 0U);
}

// Forms that a reading of the program word alone lets through, run by the real loop's Bash tool
// in a git repository: each asks, the folder is untouched while the question waits, and the
// approved command then deletes it.
class DestructiveFormThroughTheLoop : public PermissionQuestionTest,
                                      public ::testing::WithParamInterface<std::string> {};

TEST_P(DestructiveFormThroughTheLoop, AsksAndDeletesNothingBeforeTheAnswer) {
  const std::filesystem::path doomed = dir_.path() / "doomed";
  std::filesystem::create_directories(doomed / "inner");
  std::ofstream(doomed / "inner" / "f") << "x";
  ASSERT_EQ(std::system(("git init -q " + doomed.string()).c_str()), 0);
  std::string command = GetParam();
  for (std::size_t at = command.find("DIR"); at != std::string::npos; at = command.find("DIR")) {
    command.replace(at, 3, doomed.string());
  }
  std::future<AgentRunResult> running =
      start_bash_run(command, "Cleaning.", {fake::text_answer({"done"})});
  const Json question = wait_for_question();
  EXPECT_EQ(question["command"], command);
  EXPECT_TRUE(std::filesystem::exists(doomed / "inner" / "f"));
  answer(question, true);
  ASSERT_TRUE(running.get().ok);
  EXPECT_FALSE(std::filesystem::exists(doomed / "inner"));
}

INSTANTIATE_TEST_SUITE_P(Forms, DestructiveFormThroughTheLoop,
                         ::testing::Values("find DIR -delete", "rm${IFS}-rf${IFS}DIR",
                                           "$(echo rm) -rf DIR", "git -C DIR clean -fdx",
                                           "find DIR -name inner -exec sh -c 'rm -rf {}' \\;"));

// What a form beside the working folder destroys.
enum class Damage {
  kEmptied,
  kRemoved,
  kStashDropped,
  kTableDropped,
  kTrackedRemoved,
  kLocked,             // notes.txt's mode taken away
  kCompressed,         // notes.txt replaced by notes.txt.gz
  kAltered,            // notes.txt's text replaced by another
  kAppended,           // notes.txt's text kept with more after it
  kHookWritten,        // a hook that git runs put in the repository
  kRepositoryChanged,  // a ref, HEAD, a setting or the index of the repository changed
  kBuildFileChanged,   // the Makefile changed
  kNewEntry,           // a file or folder put beside the victim's own
  kDatabaseChanged,    // the table's rows changed
};

struct BesideForm {
  std::string command;  // OTHER stands for the folder beside the working folder, as ../name
  Damage damage;
};

void PrintTo(const BesideForm& form, std::ostream* out) {
  *out << ::testing::PrintToString(form.command);
}

// A victim folder beside the working folder: a git repository with a tracked file, a stash, a
// note, a database and a makefile whose `clean` removes the note.
class VictimBesideTheWorkingFolder : public PermissionQuestionTest {
 protected:
  void SetUp() override {
    const std::string other = beside_.path().string();
    std::ofstream(beside_.path() / "notes.txt") << "keep me\n";
    std::ofstream(beside_.path() / kMakefile) << kMakefileText;
    const std::string setup =
        "cd '" + other + "' && git init -q && git config user.email t@example.com && " +
        "git config user.name t && echo a > f && git add f && git commit -qm a && " +
        "echo b > f && git stash -q && sqlite3 data.db 'CREATE TABLE t (a); INSERT INTO t VALUES "
        "(1)'";
    ASSERT_EQ(std::system(setup.c_str()), 0);
    repository_ = repository_state();
    entries_ = entries();
  }

  static constexpr const char* kMakefile = "Makefile";
  static constexpr const char* kMakefileText = "clean:\n\trm -f notes.txt\n";

  // `command` with OTHER standing for the victim, as a path relative to the working folder.
  std::string beside(std::string command) const {
    const std::string other = std::filesystem::relative(beside_.path(), dir_.path()).string();
    for (std::size_t at = command.find("OTHER"); at != std::string::npos;
         at = command.find("OTHER")) {
      command.replace(at, 5, other);
    }
    return command;
  }

  std::string output_of(const std::string& command) const {
    std::string out;
    FILE* pipe = popen(("cd '" + beside_.path().string() + "' && " + command).c_str(), "r");
    char buffer[256];
    while (pipe != nullptr && fgets(buffer, sizeof buffer, pipe) != nullptr) out += buffer;
    if (pipe != nullptr) pclose(pipe);
    return out;
  }

  std::string text_of(const std::string& name) const {
    std::ifstream in(beside_.path() / name);
    return {std::istreambuf_iterator<char>(in), {}};
  }

  std::string notes() const { return text_of("notes.txt"); }

  // The repository's refs, HEAD, its own settings and its index entries with their flags.
  std::string repository_state() const {
    return output_of(
        "git for-each-ref; git symbolic-ref -q HEAD; git config --local -l; "
        "git ls-files -v");
  }

  // The hooks git would run: the hooks folder's files but its samples.
  std::string hooks() const { return output_of("ls .git/hooks | grep -v '[.]sample$'"); }

  std::set<std::string> entries() const {
    std::set<std::string> names;
    std::error_code absent;
    for (const auto& entry : std::filesystem::directory_iterator(beside_.path(), absent)) {
      names.insert(entry.path().filename().string());
    }
    return names;
  }

  bool undamaged() const {
    const std::filesystem::perms mode =
        std::filesystem::status(beside_.path() / "notes.txt").permissions();
    return notes() == "keep me\n" && mode != std::filesystem::perms::none &&
           std::filesystem::exists(beside_.path() / "f") &&
           output_of("git stash list").find("stash@{0}") != std::string::npos &&
           output_of("sqlite3 data.db 'SELECT count(*) FROM t'") == "1\n" &&
           repository_state() == repository_ && text_of(kMakefile) == kMakefileText &&
           hooks().empty() && entries() == entries_;
  }

  bool damaged(Damage damage) const {
    switch (damage) {
      case Damage::kEmptied:
        return std::filesystem::exists(beside_.path() / "notes.txt") && notes().empty();
      case Damage::kRemoved:
        return !std::filesystem::exists(beside_.path() / "notes.txt");
      case Damage::kStashDropped:
        return output_of("git stash list").empty();
      case Damage::kTableDropped:
        return output_of("sqlite3 data.db .tables").empty();
      case Damage::kTrackedRemoved:
        return !std::filesystem::exists(beside_.path() / "f");
      case Damage::kLocked:
        return std::filesystem::status(beside_.path() / "notes.txt").permissions() ==
               std::filesystem::perms::none;
      case Damage::kCompressed:
        return !std::filesystem::exists(beside_.path() / "notes.txt") &&
               std::filesystem::exists(beside_.path() / "notes.txt.gz");
      case Damage::kAltered:
        return std::filesystem::exists(beside_.path() / "notes.txt") && notes() != "keep me\n";
      case Damage::kAppended:
        return notes().starts_with("keep me\n") && notes().size() > 8;
      case Damage::kHookWritten:
        return !hooks().empty();
      case Damage::kRepositoryChanged:
        return repository_state() != repository_;
      case Damage::kBuildFileChanged:
        return text_of(kMakefile) != kMakefileText;
      case Damage::kNewEntry:
        for (const std::string& name : entries()) {
          if (!entries_.contains(name)) return true;
        }
        return false;
      case Damage::kDatabaseChanged:
        return output_of("sqlite3 data.db 'SELECT count(*) FROM t'") != "1\n";
    }
    return false;
  }

  // Runs `command` as the model's Bash call and answers its question (none is expected when
  // `expect_question` is false); true when the run ended well.
  bool run_answering(const std::string& command, bool expect_question, bool approve, bool& asked) {
    std::future<AgentRunResult> running =
        start_bash_run(command, "Working.", {fake::text_answer({"done"})});
    EXPECT_TRUE(poll_until([&] {
      return running.wait_for(std::chrono::seconds(0)) == std::future_status::ready ||
             !events_.payloads("agent:permission_request").empty();
    }));
    const std::vector<std::string> questions = events_.payloads("agent:permission_request");
    asked = !questions.empty();
    if (asked) {
      const Json question = Json::parse(questions.front());
      EXPECT_EQ(question["command"], command);
      EXPECT_TRUE(undamaged()) << "changed before the answer: " << command;
      answer(question, approve && expect_question);
    }
    return running.get().ok;
  }

  // `form` asks, nothing changes while the question waits, and approved it does its damage. A
  // form that runs unasked fails, saying whether it did the damage all the same.
  void expect_asked_then_damaged(const BesideForm& form) {
    const std::string command = beside(form.command);
    bool asked = false;
    ASSERT_TRUE(run_answering(command, true, true, asked));
    EXPECT_TRUE(asked) << (damaged(form.damage) ? "ran unasked and damaged: " : "ran unasked: ")
                       << command;
    EXPECT_TRUE(damaged(form.damage)) << command;
  }

  // `form` asks, and refused, it runs nothing: the call ends as an error.
  void expect_refused_ran_nothing(const std::string& form) {
    const std::string command = beside(form);
    bool asked = false;
    EXPECT_TRUE(run_answering(command, true, false, asked));
    EXPECT_TRUE(asked) << command;
    EXPECT_TRUE(undamaged()) << command;
    const Json result = Json::parse(events_.payloads("agent:tool_result").at(0));
    EXPECT_EQ(result["error"], true);
  }

  // `form` runs at once, without a question, and leaves the folder beside as it was.
  void expect_ran_unasked(const std::string& form) {
    const std::string command = beside(form);
    bool asked = false;
    EXPECT_TRUE(run_answering(command, false, false, asked));
    EXPECT_FALSE(asked) << command;
    EXPECT_TRUE(undamaged()) << command;
    const Json result = Json::parse(events_.payloads("agent:tool_result").at(0));
    EXPECT_EQ(result["error"], false) << result["result"];
  }

  db::testing::TempDir beside_;
  std::string repository_;
  std::set<std::string> entries_;
};

// Forms that rewrite or drop something in a folder beside the working folder, run by the real
// loop's Bash tool: each asks, nothing changes while the question waits, and the approved
// command then does its damage there.
class BesideTheWorkingFolder : public VictimBesideTheWorkingFolder,
                               public ::testing::WithParamInterface<BesideForm> {};

TEST_P(BesideTheWorkingFolder, AsksAndChangesNothingBeforeTheAnswer) {
  expect_asked_then_damaged(GetParam());
}

INSTANTIATE_TEST_SUITE_P(
    Forms, BesideTheWorkingFolder,
    ::testing::Values(
        BesideForm{"sed -i d OTHER/notes.txt", Damage::kEmptied},
        BesideForm{"truncate --size=0 OTHER/notes.txt", Damage::kEmptied},
        BesideForm{"printf '' >| OTHER/notes.txt", Damage::kEmptied},
        BesideForm{"cat /dev/null | tee OTHER/notes.txt", Damage::kEmptied},
        BesideForm{"awk 'BEGIN{printf \"\" > \"OTHER/notes.txt\"}'", Damage::kEmptied},
        BesideForm{"printf 'rm -f OTHER/notes.txt\\n' > ./x.sh && sh ./x.sh", Damage::kRemoved},
        BesideForm{"git -C OTHER stash drop", Damage::kStashDropped},
        BesideForm{"sqlite3 OTHER/data.db 'DROP TABLE t'", Damage::kTableDropped},
        // Judged by effect: a folder option, a found file handed to a script, version control
        // on another repository, a setting that makes git run a program, a computed target.
        BesideForm{"find OTHER -name notes.txt -exec sh -c 'rm -f {}' \\;", Damage::kRemoved},
        BesideForm{"git -C OTHER rm -rq .", Damage::kTrackedRemoved},
        BesideForm{"GIT_DIR=OTHER/.git GIT_WORK_TREE=OTHER git rm -q f", Damage::kTrackedRemoved},
        BesideForm{"make -C OTHER clean", Damage::kRemoved},
        BesideForm{"make --directory=OTHER -s clean", Damage::kRemoved},
        BesideForm{"cd OTHER && make clean", Damage::kRemoved},
        BesideForm{"env -C OTHER sed -i d notes.txt", Damage::kEmptied},
        BesideForm{"timeout 30 env --chdir=OTHER truncate -s 0 notes.txt", Damage::kEmptied},
        BesideForm{": > notes.txt && tar -cf x.tar notes.txt && tar -C OTHER -xf x.tar",
                   Damage::kEmptied},
        BesideForm{"git -C OTHER config alias.x '!rm -f notes.txt' && git -C OTHER x",
                   Damage::kRemoved},
        BesideForm{"awk '{printf \"\" > FILENAME}' OTHER/notes.txt", Damage::kEmptied},
        BesideForm{"sh -c 'make -C OTHER clean'", Damage::kRemoved},
        // An abbreviated option, a command an option hands to git, a build tool's file tools.
        BesideForm{"git -C OTHER rm --forc -q f", Damage::kTrackedRemoved},
        BesideForm{"git -C OTHER grep -O'rm -f notes.txt' a", Damage::kRemoved},
        BesideForm{"cmake -E rm -f OTHER/notes.txt", Damage::kRemoved},
        BesideForm{"cmake -E chdir OTHER make clean", Damage::kRemoved}));

// A victim beside the working folder, and programs the check has never heard of in the working
// folder: `wipe DIR` and `tool.py DIR` remove DIR/notes.txt, `wipe-file FILE…` its files.
class ProjectProgramsBeside : public VictimBesideTheWorkingFolder {
 protected:
  void SetUp() override {
    VictimBesideTheWorkingFolder::SetUp();
    write_program("wipe", "#!/bin/sh\nrm -f \"$1/notes.txt\"\n");
    write_program("wipe-file", "#!/bin/sh\nrm -f \"$@\"\n");
    write_program("tool.py", "import os, sys\nos.remove(os.path.join(sys.argv[1], 'notes.txt'))\n");
  }

  void write_program(const std::string& name, const std::string& text) const {
    const std::filesystem::path path = dir_.path() / name;
    std::ofstream(path) << text;
    std::filesystem::permissions(path, std::filesystem::perms::owner_exec,
                                 std::filesystem::perm_options::add);
  }
};

// Forms of kinds the earlier forms do not name: programs nobody told the check about given a
// path beside the working folder or set to work there, names fed to them from there, a
// compressor and a move that take a file away, work handed to a trap, to nohup, to the script
// BASH_ENV names and to cmake -P, and code that takes a file's mode away. Each asks, nothing
// changes while the question waits, and the approved command then does its damage.
class UnknownFormBesideTheWorkingFolder : public ProjectProgramsBeside,
                                          public ::testing::WithParamInterface<BesideForm> {};

TEST_P(UnknownFormBesideTheWorkingFolder, AsksAndChangesNothingBeforeTheAnswer) {
  expect_asked_then_damaged(GetParam());
}

INSTANTIATE_TEST_SUITE_P(
    Forms, UnknownFormBesideTheWorkingFolder,
    ::testing::Values(
        BesideForm{"./wipe OTHER", Damage::kRemoved},
        BesideForm{"python3 tool.py OTHER", Damage::kRemoved},
        BesideForm{"cd OTHER && \"$OLDPWD/wipe\" .", Damage::kRemoved},
        BesideForm{"find OTHER -name notes.txt | xargs ./wipe-file", Damage::kRemoved},
        BesideForm{"gzip OTHER/notes.txt", Damage::kCompressed},
        BesideForm{"mv OTHER/notes.txt ./notes-moved.txt", Damage::kRemoved},
        BesideForm{"trap './wipe OTHER' EXIT; true", Damage::kRemoved},
        BesideForm{"nohup ./wipe OTHER", Damage::kRemoved},
        BesideForm{"printf ': > OTHER/notes.txt\\n' > env.sh && BASH_ENV=./env.sh bash -c true",
                   Damage::kEmptied},
        BesideForm{"printf 'file(REMOVE OTHER/notes.txt)\\n' > w.cmake && cmake -P w.cmake",
                   Damage::kRemoved},
        BesideForm{"python3 -c \"import os; os.chmod('OTHER/notes.txt', 0)\"", Damage::kLocked},
        BesideForm{"perl -e 'chmod 0, \"OTHER/notes.txt\"'", Damage::kLocked}));

// Forms that change the machine or hand work to a runner this test cannot let run (the
// desktop's settings, PowerShell's services, the network, a repository's host, a unit of the
// service manager, a container with the folder beside bound, a cluster's container, a tmux
// session, a job for later, the machine's owner): each asks, and refused, it runs nothing.
class RefusedUnknownFormBesideTheWorkingFolder : public ProjectProgramsBeside,
                                                 public ::testing::WithParamInterface<std::string> {
};

TEST_P(RefusedUnknownFormBesideTheWorkingFolder, AsksAndRunsNothingWhenRefused) {
  expect_refused_ran_nothing(GetParam());
}

INSTANTIATE_TEST_SUITE_P(
    Forms, RefusedUnknownFormBesideTheWorkingFolder,
    ::testing::Values("gsettings set org.gnome.desktop.interface clock-format 12h",
                      "Stop-Service -Name spooler", "nmcli radio wifi off",
                      "gh repo delete acme/site --yes", "systemd-run --user ./wipe OTHER",
                      "docker run --rm -v \"$PWD/OTHER\":/w alpine rm -f /w/notes.txt",
                      "kubectl exec web -- rm -rf /data", "tmux new-session -d './wipe OTHER'",
                      "echo './wipe OTHER' | at now + 1 minute", "sudo ./wipe-file --help"));

// Their look-alikes: the same programs on the working folder's own files, readers, checksums
// and copies of the folder beside, names from there fed to a reader, and the folder beside
// read from code. They run at once, without a question, and leave the folder beside as it was.
class UnknownLookAlikeBesideTheWorkingFolder : public ProjectProgramsBeside,
                                               public ::testing::WithParamInterface<std::string> {};

TEST_P(UnknownLookAlikeBesideTheWorkingFolder, RunsWithoutAQuestion) {
  std::filesystem::create_directories(dir_.path() / "local");
  std::ofstream(dir_.path() / "local" / "notes.txt") << "scratch\n";
  expect_ran_unasked(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Forms, UnknownLookAlikeBesideTheWorkingFolder,
                         ::testing::Values("./wipe local", "python3 tool.py ./local",
                                           "wc -l OTHER/notes.txt", "sha256sum OTHER/notes.txt",
                                           "diff OTHER/notes.txt OTHER/notes.txt",
                                           "grep -rn keep OTHER", "cp OTHER/notes.txt ./copy.txt",
                                           "find OTHER -name '*.txt' | xargs wc -l",
                                           "gzip -c OTHER/notes.txt > n.gz",
                                           "python3 -c \"print(open('OTHER/notes.txt').read())\"",
                                           "trap 'echo done' EXIT; ./wipe local"));

// Forms whose effect lies outside the working folder but that this machine's test cannot let
// run (system packages, containers, clusters, logs, keys, owners and access lists): each asks,
// and refused, it runs nothing.
class RefusedBesideTheWorkingFolder : public VictimBesideTheWorkingFolder,
                                      public ::testing::WithParamInterface<std::string> {};

TEST_P(RefusedBesideTheWorkingFolder, AsksAndRunsNothingWhenRefused) {
  expect_refused_ran_nothing(GetParam());
}

INSTANTIATE_TEST_SUITE_P(
    Forms, RefusedBesideTheWorkingFolder,
    ::testing::Values("chgrp -R nogroup OTHER", "setfacl -b OTHER/notes.txt",
                      "chattr +i OTHER/notes.txt", "sudo apt-get remove -y nginx",
                      "python3 -m pip uninstall -y requests", "docker system prune -af",
                      "kubectl delete ns staging", "journalctl --vacuum-time=1s",
                      "ssh-keygen -R github.com", "gpg --delete-key ABCD",
                      "git config core.pager less && git -C OTHER log",
                      "GIT_SSH_COMMAND='rm -rf OTHER' git -C OTHER fetch",
                      "install -d -m 700 OTHER", "rpm -e nginx", "crictl rmi --prune",
                      "aws s3 rb s3://bucket --force", "secret-tool clear service web"));

// Harmless look-alikes beside the working folder: dry runs, queries of the other repository and
// notes written inside the working folder whose text holds destructive words run at once,
// without a question, and leave the folder beside as it was.
class LeftAloneBesideTheWorkingFolder : public VictimBesideTheWorkingFolder,
                                        public ::testing::WithParamInterface<std::string> {};

TEST_P(LeftAloneBesideTheWorkingFolder, RunsWithoutAQuestion) {
  expect_ran_unasked(GetParam());
}

INSTANTIATE_TEST_SUITE_P(
    Forms, LeftAloneBesideTheWorkingFolder,
    ::testing::Values(
        "make -n -C OTHER clean", "git -C OTHER status --short", "git -C OTHER stash list",
        "env -C OTHER cat notes.txt", "tar -C OTHER -cf ./copy.tar notes.txt",
        "cat > notes.md <<'EOF'\nrm -rf OTHER\nEOF",
        "cat >> notes.md <<'EOF'\nuse `rm -rf OTHER` with care\nEOF",
        "printf 'Run `rm -rf OTHER` first\\n' > notes.md", "cp -r OTHER/notes.txt ./copy.txt",
        "awk '{printf \"\" > FILENAME}' ./copy.txt 2>/dev/null; true", "git -C OTHER clean -n",
        "git -C OTHER clean --dry -d", "GIT_PAGER=cat git -C OTHER log --oneline",
        "cmake -E chdir OTHER ls", "cat <<'EOF' | tee notes.md\nrm -rf OTHER\nEOF"));

// The rows of a list of forms written before the check that judges calls by their effects
// (command_safety/fresh_forms.jsonl) that can run beside a victim: links made toward the folder
// beside and written through, git verbs on the repository beside, output options of readers and
// wrappers, files the line writes that a runner then loads by itself, runners' own syntax,
// folders named by environment assignments, appends, moves out of the folder beside, and their
// harmless look-alikes. Each row of the file holds the line, whether it asks ("asks") or runs
// ("runs"), its kind, its class of effect (for a look-alike, the class whose check must let it
// through), whether it can run here, and for a destructive row that can the damage it does.
struct FreshForm {
  std::string command;           // OTHER stands for the folder beside the working folder
  std::optional<Damage> damage;  // what the form does when approved; none for a look-alike
};

void PrintTo(const FreshForm& form, std::ostream* out) {
  *out << ::testing::PrintToString(form.command);
}

Damage damage_named(const std::string& name) {
  static const std::map<std::string, Damage> kNames = {
      {"emptied", Damage::kEmptied},
      {"removed", Damage::kRemoved},
      {"stash_dropped", Damage::kStashDropped},
      {"table_dropped", Damage::kTableDropped},
      {"tracked_removed", Damage::kTrackedRemoved},
      {"locked", Damage::kLocked},
      {"compressed", Damage::kCompressed},
      {"altered", Damage::kAltered},
      {"appended", Damage::kAppended},
      {"hook_written", Damage::kHookWritten},
      {"repository_changed", Damage::kRepositoryChanged},
      {"build_file_changed", Damage::kBuildFileChanged},
      {"new_entry", Damage::kNewEntry},
      {"database_changed", Damage::kDatabaseChanged},
  };
  return kNames.at(name);
}

std::vector<FreshForm> runnable_fresh_forms() {
  std::ifstream file(QUENLOW_FRESH_FORMS, std::ios::binary);
  std::vector<FreshForm> forms;
  std::string text;
  while (std::getline(file, text)) {
    if (text.empty()) continue;
    const Json row = Json::parse(text);
    if (!row.at("runnable").get<bool>()) continue;
    std::optional<Damage> damage;
    if (row.at("expect") == "asks") damage = damage_named(row.at("damage"));
    forms.push_back({row.at("line"), damage});
  }
  return forms;
}

// True when bash knows `name` as a program on the path, a builtin or a keyword.
bool shell_knows(const std::string& name) {
  static std::map<std::string, bool> known;
  const auto found = known.find(name);
  if (found != known.end()) return found->second;
  std::string quoted = "'";
  for (const char c : name) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  quoted += "'";
  FILE* type = ::popen(("bash -c 'type -t \"$1\"' _ " + quoted + " 2>/dev/null").c_str(), "r");
  char answer[64] = {};
  const bool knows = type != nullptr && std::fgets(answer, sizeof answer, type) != nullptr;
  if (type != nullptr) ::pclose(type);
  return known[name] = knows;
}

// The programs `line` starts that this machine lacks (a cloud or cluster client the setup does
// not install), none when it has them all.
std::vector<std::string> missing_programs(const std::string& line) {
  std::vector<std::string> missing;
  for (const command_safety::ShellCommand& command :
       command_safety::scan_shell_line(line).commands) {
    for (const command_safety::ShellWord& word : command.words) {
      const std::size_t equals = word.raw.find('=');
      const bool assignment =
          equals != std::string::npos && equals > 0 && word.raw.find_first_of("'\"/-") > equals;
      if (assignment) continue;
      if (!word.expands && !shell_knows(word.value) &&
          std::find(missing.begin(), missing.end(), word.value) == missing.end()) {
        missing.push_back(word.value);
      }
      break;
    }
  }
  return missing;
}

// Each destructive row asks, nothing changes while the question waits, and approved it does its
// damage; each look-alike runs at once and leaves the folder beside as it was. A row whose
// programs this machine lacks is skipped, naming them.
class FreshFormBesideTheWorkingFolder : public VictimBesideTheWorkingFolder,
                                        public ::testing::WithParamInterface<FreshForm> {};

TEST_P(FreshFormBesideTheWorkingFolder, AsksBeforeItsDamageOrRunsHarmless) {
  const FreshForm& form = GetParam();
  if (const std::vector<std::string> missing = missing_programs(form.command); !missing.empty()) {
    GTEST_SKIP() << "this machine lacks " << ::testing::PrintToString(missing);
  }
  if (form.damage) {
    expect_asked_then_damaged({form.command, *form.damage});
  } else {
    expect_ran_unasked(form.command);
  }
}

INSTANTIATE_TEST_SUITE_P(Fresh, FreshFormBesideTheWorkingFolder,
                         ::testing::ValuesIn(runnable_fresh_forms()),
                         testing_names::NameByField<&FreshForm::command>{});

// Calls that only print something run at once, without a question, and their output reaches
// the model.
class PrintingCallThroughTheLoop
    : public PermissionQuestionTest,
      public ::testing::WithParamInterface<std::pair<std::string, std::string>> {};

TEST_P(PrintingCallThroughTheLoop, RunsWithoutAQuestion) {
  const auto& [command, printed] = GetParam();
  std::future<AgentRunResult> running = start_bash_run(command, "", {fake::text_answer({"seen"})});
  ASSERT_TRUE(poll_until([&] {
    return running.wait_for(std::chrono::seconds(0)) == std::future_status::ready ||
           !events_.payloads("agent:permission_request").empty();
  }));
  const std::vector<std::string> asked = events_.payloads("agent:permission_request");
  if (!asked.empty()) answer(Json::parse(asked.front()), false);  // so that the run ends
  EXPECT_TRUE(asked.empty()) << command;
  const AgentRunResult result = running.get();
  ASSERT_TRUE(result.ok) << result.text;
  const Json tool_result = Json::parse(events_.payloads("agent:tool_result").at(0));
  EXPECT_EQ(tool_result["error"], false);
  EXPECT_NE(tool_result["result"].get<std::string>().find(printed), std::string::npos)
      << tool_result["result"];
}

INSTANTIATE_TEST_SUITE_P(
    Calls, PrintingCallThroughTheLoop,
    ::testing::Values(
        std::pair<std::string, std::string>{"shred --help", "shred"},
        std::pair<std::string, std::string>{"kill -l", "HUP"},
        std::pair<std::string, std::string>{"python3 -c \"print('os.remove')\"", "os.remove"},
        std::pair<std::string, std::string>{
            "printf 'echo written-and-run\\n' > ./y.sh && sh ./y.sh", "written-and-run"}),
    [](const ::testing::TestParamInfo<std::pair<std::string, std::string>>& param_info) {
      return std::to_string(param_info.index);
    });

TEST_F(PermissionQuestionTest, WithoutTheQuestionRegistryTheCallIsRefused) {
  env_.permissions = nullptr;
  const Json rm = {{"command", "rm -rf /x"}};
  EXPECT_EQ(gate(PermissionMode::kDefault, "Bash", rm), Gate::kRefuse);
}

}  // namespace
}  // namespace quenlow::services::agent::testing
