// The program as the front end and test harnesses meet it: invokes on standard input, answers
// and events on standard output, logs on standard error.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "child_process.h"
#include "support/wait_limit.h"

namespace quenlow::e2e {
namespace {

using namespace std::chrono_literals;
using OrderedJson = nlohmann::ordered_json;

// Gives each test a temp folder with a data and a run folder below it. The run folder holds the
// lock of the running instance, so starts within one test meet each other while separate tests do
// not. The processes are locals of the test bodies and are therefore destroyed before TearDown()
// removes the folder.
class HeadlessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = ::testing::TempDir() + "headless_XXXXXX";
    // mkdtemp writes the chosen name over the X's in place, so `pattern` is the folder's real path
    // afterwards.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    std::filesystem::create_directories(data_dir());
    std::filesystem::create_directories(root_ / "run");
  }
  void TearDown() override { std::filesystem::remove_all(root_); }

  std::filesystem::path data_dir() const { return root_ / "data"; }

  std::map<std::string, std::string> env() const {
    return {{"QUENLOW_DATA_DIR", data_dir().native()},
            {"XDG_RUNTIME_DIR", (root_ / "run").native()},
            {"QUENLOW_LOG", ""}};
  }

  // start({}) passes an empty list and not the default, so it starts the program with no arguments
  // at all, without --headless.
  std::unique_ptr<ChildProcess> start(std::vector<std::string> args = {"--headless"}) {
    return std::make_unique<ChildProcess>(QUENLOW_BINARY, args, env());
  }

  // Sends one invoke and reads lines until its answer, which is returned as written.
  static std::string call(ChildProcess& process, int id, const std::string& cmd,
                          const std::string& args) {
    // The command name is escaped as a JSON string, but `args` is pasted in as it stands. A test
    // can thus send any JSON value there, and must itself pass valid JSON.
    process.send(R"({"id":)" + std::to_string(id) + R"(,"cmd":)" + OrderedJson(cmd).dump() +
                 R"(,"args":)" + args + "}");
    auto line = process.read_until(R"({"id":)" + std::to_string(id) + ",");
    return line.value_or("<no answer>");
  }

  // Waits until the program answers, so it has finished starting.
  static void wait_ready(ChildProcess& process) {
    // Takes id 0, which leaves the ids from 1 on to the tests. The expected answer holds only
    // while nobody is signed in, so this belongs before set_server_auth. A failed ASSERT leaves
    // just this helper; the calling test goes on.
    ASSERT_EQ(call(process, 0, "get_auth_status", "{}"),
              R"({"id":0,"ok":{"authenticated":false}})");
  }

  // A file that is missing or still empty gives an empty string, which the polling for the
  // opener's record relies on.
  static std::string file_text(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
  }

  std::filesystem::path root_;
};

// Sends every case at once, closes the input and collects the answers until the output ends. The
// answers are compared by id, so the order in which they arrive does not matter.
TEST_F(HeadlessTest, NamesAndArgumentsAreCheckedBeforeAnyBody) {
  struct Case {
    std::string cmd;
    std::string args;
    std::string answer;  // the answer line after {"id":N,
  };
  // The cases go from the name to the arguments to the body. A name must match exactly: the
  // trailing blank in "get_setting " shows up as two blanks in its error. Numbers are checked
  // against their type, so 70000 fails for a u16, whose largest value is 65535, and 10.0 fails for
  // a u64 although it is whole. A null contextTokens is accepted, and the error then comes from
  // the body. The last two commands need no arguments and accept an array or a string in their
  // place.
  const std::vector<Case> cases = {
      {"Get_setting", "{}", R"("err":"Command Get_setting not found"})"},
      {"get_setting ", "{}", R"("err":"Command get_setting  not found"})"},
      {"abcdefg", "{}", R"("err":"Command abcdefg not found"})"},
      {std::string(26, 'a'), "{}", R"("err":"Command )" + std::string(26, 'a') + R"( not found"})"},
      {"get_setting", "{}",
       R"("err":"invalid args `key` for command `get_setting`: command get_setting missing required key key"})"},
      {"get_setting", R"({"key":null})",
       R"("err":"invalid args `key` for command `get_setting`: invalid type: null, expected a string"})"},
      {"pty_create", R"({"id":"t","cols":70000,"rows":24})",
       R"("err":"invalid args `cols` for command `pty_create`: invalid value: integer `70000`, expected u16"})"},
      {"pty_create", R"({"id":"t","cols":-1,"rows":24})",
       R"("err":"invalid args `cols` for command `pty_create`: invalid value: integer `-1`, expected u16"})"},
      {"pty_create", R"({"id":"t","cols":80,"rows":24})", R"("ok":null})"},
      {"set_chat_pinned", R"({"id":"c","pinned":1})",
       R"("err":"invalid args `pinned` for command `set_chat_pinned`: invalid type: integer `1`, expected a boolean"})"},
      {"set_chat_pinned", R"({"id":"c","pinned":"true"})",
       R"("err":"invalid args `pinned` for command `set_chat_pinned`: invalid type: string \"true\", expected a boolean"})"},
      {"get_context_usage", R"({"chatId":"c","contextTokens":null})", R"("err":"对话不存在"})"},
      {"get_context_usage", R"({"chat_id":"c"})",
       R"("err":"invalid args `chatId` for command `get_context_usage`: command get_context_usage missing required key chatId"})"},
      {"web_search", R"({"query":"q","maxResults":10.0})",
       R"("err":"invalid args `maxResults` for command `web_search`: invalid type: floating point `10.0`, expected u64"})"},
      {"create_chat", R"({"workDir":"/w"})",
       R"("err":"invalid args `model` for command `create_chat`: command create_chat missing required key model"})"},
      {"create_scheduled_task", R"({"name":"n","schedule":null})",
       R"("err":"invalid args `payload` for command `create_scheduled_task`: command create_scheduled_task missing required key payload"})"},
      {"list_chats", R"([1,2])", R"("ok":[]})"},
      {"get_auth_status", R"("anything")", R"("ok":{"authenticated":false}})"},
  };
  auto process = start();
  for (std::size_t i = 0; i < cases.size(); ++i) {
    // Ids are the case's index plus one, and the comparison below rebuilds them in the same way.
    process->send(R"({"id":)" + std::to_string(i + 1) + R"(,"cmd":)" +
                  OrderedJson(cases[i].cmd).dump() + R"(,"args":)" + cases[i].args + "}");
  }
  process->close_input();
  std::map<std::string, std::string> answers;
  while (auto line = process->read_line()) {
    auto comma = line->find(',');
    // Splits after the first comma: {"id":3,"ok":null} gives the key {"id":3, and the value
    // "ok":null} with its closing brace, which is the form of Case::answer.
    answers[line->substr(0, comma + 1)] = line->substr(comma + 1);
  }
  EXPECT_EQ(process->wait(), 0);
  for (std::size_t i = 0; i < cases.size(); ++i) {
    // An id without an answer yields an empty string here and fails the comparison, instead of
    // being passed over.
    EXPECT_EQ(answers[R"({"id":)" + std::to_string(i + 1) + ","], cases[i].answer)
        << cases[i].cmd << " " << cases[i].args;
  }
}

// The contract may span several lines, so the whole output is joined before it is parsed. This
// mode ends by itself, without its input being closed.
TEST_F(HeadlessTest, PrintContractPrintsTheContractAndEnds) {
  auto process = start({"--print-contract"});
  std::string text;
  while (auto line = process->read_line()) text += *line + "\n";
  EXPECT_EQ(process->wait(), 0);
  const OrderedJson contract = OrderedJson::parse(text);
  // Pins the size of the command list: adding or removing a command means changing this number
  // too.
  EXPECT_EQ(contract["commands"].size(), 106u);
  EXPECT_EQ(contract["commands"][0]["name"], "get_device_info");
  EXPECT_FALSE(contract["events"].empty());
  // Printing the contract must leave the data folder without a database.
  EXPECT_FALSE(std::filesystem::exists(data_dir() / "quenlow.db"));
}

// Replaces the link opener with a small script that writes its first argument to a file, so the
// test can read which link the program passed on. The window command is answered with ok although
// no window exists.
TEST_F(HeadlessTest, PluginCommandsGoThroughTheRouterWithoutAWindow) {
  const auto record = root_ / "opened.txt";
  const auto opener = root_ / "opener";
  {
    std::ofstream script(opener);
    script << "#!/bin/sh\nprintf '%s\\n' \"$1\" > '" << record.native() << "'\n";
  }
  // The file was created without the execute right, and the program could not run it as an opener
  // otherwise.
  std::filesystem::permissions(opener, std::filesystem::perms::owner_all);
  auto environment = env();
  environment["QUENLOW_LINK_OPENER"] = opener.native();
  ChildProcess process(QUENLOW_BINARY, {"--headless"}, environment);
  wait_ready(process);
  EXPECT_EQ(call(process, 1, "plugin:app|version", "{}"), R"({"id":1,"ok":"0.1.9"})");
  EXPECT_EQ(call(process, 2, "plugin:window|minimize", R"({"label":"main"})"),
            R"({"id":2,"ok":null})");
  EXPECT_EQ(call(process, 3, "plugin:shell|open", R"({"path":"https://example.com/login.html"})"),
            R"({"id":3,"ok":null})");
  std::string opened;
  // The answer to the open command does not wait for the script's output, so the file is polled.
  // The shell creates it empty before printf writes, hence the wait for content and not for
  // existence. The assignment inside the condition keeps the last text read for the check below.
  poll_until([&] { return !(opened = file_text(record)).empty(); });
  EXPECT_EQ(opened, "https://example.com/login.html\n");
  // An unknown plugin command gets the ACL's refusal, not the "not found" of an unknown plain
  // command.
  EXPECT_EQ(call(process, 4, "plugin:nothing|here", "{}"),
            R"({"id":4,"err":"Command plugin:nothing|here not allowed by ACL"})");
}

TEST_F(HeadlessTest, MalformedLinesAreAnsweredAndTheRestServed) {
  auto process = start();
  process->send("not json");
  process->send(R"({"cmd":"get_auth_status"})");
  process->send("");
  // In "not json" the n could begin null, so the parser stumbles over the o, at column 2. With no
  // id to be had from the line, the answer carries null.
  EXPECT_EQ(process->read_line(),
            R"({"id":null,"err":"invalid invoke message: expected ident at line 1 column 2"})");
  // This line is valid JSON but has no id, so it fails at the next check, with its own message.
  EXPECT_EQ(process->read_line(),
            R"({"id":null,"err":"invalid invoke message: missing key `id`"})");
  EXPECT_EQ(call(*process, 5, "get_auth_status", "{}"), R"({"id":5,"ok":{"authenticated":false}})");
}

TEST_F(HeadlessTest, SettingsPersistInTheDatabase) {
  {
    auto process = start();
    EXPECT_EQ(call(*process, 1, "get_setting", R"({"key":"workspace_dir"})"),
              R"({"id":1,"ok":null})");
    // The blanks around the value are deliberate test data: they must come back untrimmed, both
    // from this process and from the next.
    EXPECT_EQ(call(*process, 2, "set_setting", R"({"key":"workspace_dir","value":" /w "})"),
              R"({"id":2,"ok":null})");
    EXPECT_EQ(call(*process, 3, "get_setting", R"({"key":"workspace_dir"})"),
              R"({"id":3,"ok":" /w "})");
    process->close_input();
    // The first instance must have ended before the next start, which would otherwise be refused
    // while the lock is held.
    EXPECT_EQ(process->wait(), 0);
  }
  auto again = start();
  EXPECT_EQ(call(*again, 1, "get_setting", R"({"key":"workspace_dir"})"),
            R"({"id":1,"ok":" /w "})");
}

// Both tokens contain the same marker word, so a single search covers the two of them in the
// answers, in standard error and in debug.log.
TEST_F(HeadlessTest, TheAccountSessionNeverShowsItsTokens) {
  auto process = start();
  wait_ready(*process);
  EXPECT_EQ(
      call(
          *process, 1, "set_server_auth",
          R"({"baseUrl":"http://127.0.0.1:1/","token":"tok-SECRET-1","refreshToken":"ref-SECRET-2","username":"u"})"),
      R"({"id":1,"ok":null})");
  // The status names the server and the user but neither token.
  EXPECT_EQ(
      call(*process, 2, "get_auth_status", "{}"),
      R"({"id":2,"ok":{"authenticated":true,"base_url":"http://127.0.0.1:1/","username":"u"}})");
  EXPECT_EQ(call(*process, 3, "clear_server_auth", "{}"), R"({"id":3,"ok":null})");
  EXPECT_EQ(call(*process, 4, "get_auth_status", "{}"), R"({"id":4,"ok":{"authenticated":false}})");
  process->close_input();
  EXPECT_EQ(process->wait(), 0);
  // Gathered after the process has ended, when no more log lines can follow.
  std::string everything = process->error_output() + file_text(data_dir() / "debug.log");
  for (const auto& line : process->lines()) everything += line;
  EXPECT_EQ(everything.find("SECRET"), std::string::npos);
}

// The window and GLib libraries of a process's memory map, by file name (GLib is loaded only to
// show a file in the file manager).
std::vector<std::string> window_libraries_of(int pid) {
  std::vector<std::string> found;
  std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
  for (std::string line; std::getline(maps, line);) {
    // In a line of /proc/<pid>/maps the path comes last, after a blank. A mapping without a file
    // has no path, and what is left of its line matches none of the prefixes. A library mapped in
    // several parts is listed several times, which does not matter to a test that expects none.
    const std::string name =
        std::filesystem::path(line.substr(line.find_last_of(' ') + 1)).filename().native();
    // The dash is part of the match: "libglib-" fits libglib-2.0.so.0, while "libgdk-" leaves out
    // libgdk_pixbuf.
    for (const char* prefix : {"libgtk", "libgdk-", "libwebkit", "libjavascriptcoregtk", "libglib-",
                               "libgobject-", "libgio-"}) {
      if (name.rfind(prefix, 0) == 0) found.push_back(name);
    }
  }
  return found;
}

// Checks both hosts, plain and listening; port 0 lets the system choose a free one. The map is
// read only after the program has answered, so the libraries loaded during start-up are in it.
TEST_F(HeadlessTest, TheHostsWithoutAWindowMapNoWindowOrGLibLibrary) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--headless"},
        std::vector<std::string>{"--headless", "--listen", "127.0.0.1:0"}}) {
    auto process = start(args);
    wait_ready(*process);
    std::ifstream maps("/proc/" + std::to_string(process->pid()) + "/maps");
    ASSERT_TRUE(maps.good());
    // The map is read: it names the program's own libraries, only not the window's.
    EXPECT_NE(file_text("/proc/" + std::to_string(process->pid()) + "/maps").find("libsqlite3"),
              std::string::npos);
    EXPECT_EQ(window_libraries_of(process->pid()), std::vector<std::string>{}) << args.back();
    process->close_input();
    EXPECT_EQ(process->wait(), 0);
  }
}

TEST_F(HeadlessTest, DeviceInfoHasItsSixKeysInOrder) {
  auto process = start();
  std::string line = call(*process, 1, "get_device_info", "{}");
  auto answer = OrderedJson::parse(line);
  std::vector<std::string> keys;
  // The order can be checked only because OrderedJson keeps the keys as they were written;
  // nlohmann::json would sort them.
  for (const auto& [key, value] : answer["ok"].items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"machineId", "hostname", "os", "osVersion", "arch",
                                            "appVersion"}));
  EXPECT_EQ(answer["ok"]["appVersion"], "0.1.9");
}

// Three starts share one runtime folder: the first holds the lock, the second brings a link and
// the third brings nothing. Both later ones must end with status 0, and their arguments must show
// up in the first one's log.
TEST_F(HeadlessTest, ALaterStartHandsItsLinkToTheRunningInstance) {
  auto first = start();
  wait_ready(*first);
  // A later start of the window program hands its arguments over and ends, silent, without a
  // window of its own.
  auto second = start({"quenlow://auth?token=SECRET#x"});
  EXPECT_EQ(second->wait(), 0);
  EXPECT_FALSE(second->read_line(100ms));
  EXPECT_EQ(first->read_until("deep-link://new-url"),
            R"({"event":"deep-link://new-url","payload":["quenlow://auth?token=SECRET#x"]})");
  auto plain = start({});
  EXPECT_EQ(plain->wait(), 0);
  first->close_input();
  EXPECT_EQ(first->wait(), 0);
  // Joined after all three have ended, so the search for the token covers the log of each.
  std::string logs = first->error_output() + second->error_output() + plain->error_output();
  EXPECT_NE(logs.find(" INFO quenlow: deep link received: [\"quenlow://auth\"]\n"),
            std::string::npos)
      << logs;
  EXPECT_NE(logs.find(" INFO quenlow: new app instance opened with [\"" QUENLOW_BINARY
                      "\", \"quenlow://auth\"]\n"),
            std::string::npos)
      << logs;
  // The third start had no arguments, so its list holds the program's path alone.
  EXPECT_NE(logs.find("new app instance opened with [\"" QUENLOW_BINARY "\"]\n"),
            std::string::npos);
  EXPECT_EQ(logs.find("SECRET"), std::string::npos);
  EXPECT_EQ(second->error_output(), "");
}

// Unlike a start of the window program, a second headless start may not hand over and end quietly,
// because the invokes on its input would be lost. It must end with status 1, answer nothing and
// explain itself on standard error.
TEST_F(HeadlessTest, ALaterHeadlessStartFailsInsteadOfDroppingItsInput) {
  auto first = start();
  wait_ready(*first);
  auto second = start({"--headless", "quenlow://auth?token=x"});
  // Written although this start is to fail: the key is looked up in the first instance afterwards,
  // where it must still be unset.
  second->send(R"({"id":1,"cmd":"set_setting","args":{"key":"k","value":"v"}})");
  EXPECT_EQ(second->wait(), 1);
  EXPECT_FALSE(second->read_line(100ms));
  EXPECT_EQ(
      second->error_output(),
      "Failed to launch Quenlow: another instance is already running for this user (lock in " +
          (root_ / "run" / "com.quenlow.app").native() +
          "); a headless start serves only its own input and does not hand it over, so end "
          "that instance or give this start its own XDG_RUNTIME_DIR\n");
  // Nothing reached the running instance: neither the start nor its invoke.
  EXPECT_EQ(call(*first, 2, "get_setting", R"({"key":"k"})"), R"({"id":2,"ok":null})");
  first->close_input();
  EXPECT_EQ(first->wait(), 0);
  // The link among the second start's arguments must not have arrived either, neither as a log
  // line nor as an event.
  EXPECT_EQ(first->error_output().find("new app instance opened with"), std::string::npos);
  for (const auto& line : first->lines()) EXPECT_EQ(line.find("deep-link"), std::string::npos);
}

// The lock must go with its owner: wait() makes sure that the first instance has ended before the
// next one starts on the same folders.
TEST_F(HeadlessTest, AnEndedInstanceLetsTheNextStartRun) {
  {
    auto first = start();
    wait_ready(*first);
    first->close_input();
    EXPECT_EQ(first->wait(), 0);
  }
  auto next = start();
  wait_ready(*next);
}

TEST_F(HeadlessTest, AFileThatIsNotADatabaseEndsStartUp) {
  // An SQLite file begins with a fixed header, so 8192 times the letter x cannot be taken for a
  // database, nor for an empty file that would be filled anew.
  std::ofstream(data_dir() / "quenlow.db") << std::string(8192, 'x');
  auto process = start();
  process->close_input();
  auto status = process->wait();
  // An assertion that ends the test, because the status is dereferenced on the next line.
  ASSERT_TRUE(status);
  EXPECT_NE(*status, 0);
  // rfind with position 0 looks only at the start of the text, so the message must be the first
  // thing on standard error.
  EXPECT_EQ(process->error_output().rfind("failed to initialize database", 0), 0u)
      << process->error_output();
  EXPECT_FALSE(process->read_line(100ms));
}

// Closes the input while invokes may still be waiting. All 200 must be answered before the output
// ends; a program that stopped at the end of its input would leave the count short.
TEST_F(HeadlessTest, EndOfInputAnswersEverythingThenEnds) {
  auto process = start();
  for (int i = 1; i <= 200; ++i) {
    process->send(R"({"id":)" + std::to_string(i) + R"(,"cmd":"get_setting","args":{"key":"k"}})");
  }
  process->close_input();
  int answers = 0;
  while (auto line = process->read_line()) {
    if (line->find(R"(,"ok":null})") != std::string::npos) ++answers;
  }
  EXPECT_EQ(answers, 200);
  EXPECT_EQ(process->wait(), 0);
}

int thread_count(int pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    // "Threads:" is 8 characters long, and std::stoi skips the blank space before the number. A
    // process without a readable status file gives -1, which leaves the caller's maximum as it
    // was.
    if (line.rfind("Threads:", 0) == 0) return std::stoi(line.substr(8));
  }
  return -1;
}

// Pipelined writes, each waiting for the database's one write path: every one is acknowledged,
// every acknowledged value reads back, and the commands wait in the task queue rather than on
// threads of their own.
TEST_F(HeadlessTest, ABurstOfWritesAllSucceedOnABoundedNumberOfThreads) {
  constexpr int kWrites = 3000;
  auto process = start();
  wait_ready(*process);
  // Built as one text and written in one go, so that the invokes pile up in the program instead of
  // arriving one by one.
  std::string burst;
  for (int i = 1; i <= kWrites; ++i) {
    burst += R"({"id":)" + std::to_string(i) + R"(,"cmd":"set_setting","args":{"key":"k)" +
             std::to_string(i) + R"(","value":"v)" + std::to_string(i) + "\"}}\n";
  }
  // send() ends the line itself, so the last line break is dropped; it would otherwise add an
  // empty line.
  burst.pop_back();
  process->send(burst);
  int acknowledged = 0;
  int most_threads = 0;
  for (int i = 0; i < kWrites; ++i) {
    auto line = process->read_line();
    // Ends the test at the first missing answer, since the lines below dereference it.
    ASSERT_TRUE(line) << "answer " << i << " missing";
    if (line->ends_with(R"(,"ok":null})")) ++acknowledged;
    // Sampled at every hundredth answer, 30 times in all, while later writes are still under way.
    if (i % 100 == 0) most_threads = std::max(most_threads, thread_count(process->pid()));
  }
  EXPECT_EQ(acknowledged, kWrites);
  // The task pool's running limit (twice the cores, at least 8) and the program's own threads.
  const int bound = std::max(8, 2 * static_cast<int>(std::thread::hardware_concurrency())) + 16;
  // With 4 cores the bound is 8 + 16 = 24 threads, with 16 cores 32 + 16 = 48. Should the system
  // not tell its cores, hardware_concurrency() is 0 and the minimum of 8 applies. One thread per
  // waiting write would go far beyond either.
  EXPECT_LE(most_threads, bound);
  // Sent only after every write has been answered, so each read must find its value. The ids go on
  // from 3001 to 6000 and stay distinct from those of the writes.
  for (int i = 1; i <= kWrites; ++i) {
    process->send(R"({"id":)" + std::to_string(kWrites + i) +
                  R"(,"cmd":"get_setting","args":{"key":"k)" + std::to_string(i) + R"("}})");
  }
  process->close_input();
  std::map<std::string, std::string> answers;
  while (auto line = process->read_line()) {
    auto comma = line->find(',');
    answers[line->substr(0, comma + 1)] = line->substr(comma + 1);
  }
  EXPECT_EQ(process->wait(), 0);
  int read_back = 0;
  for (int i = 1; i <= kWrites; ++i) {
    // For i = 1 this looks up id 3001 and expects the rest of the line to be "ok":"v1"}.
    if (answers[R"({"id":)" + std::to_string(kWrites + i) + ","] ==
        R"("ok":"v)" + std::to_string(i) + R"("})")
      ++read_back;
  }
  EXPECT_EQ(read_back, kWrites);
}

TEST_F(HeadlessTest, LogsGoToStandardErrorAndStandardOutputStaysJson) {
  auto process = start();
  wait_ready(*process);
  process->close_input();
  EXPECT_EQ(process->wait(), 0);
  EXPECT_NE(process->error_output().find("Database initialized successfully"), std::string::npos);
  // accept() reports invalid JSON as false and does not throw, so each bad line is shown by its
  // own failure.
  for (const auto& line : process->lines()) EXPECT_TRUE(OrderedJson::accept(line)) << line;
}

// Starts the program twice on one data folder. The first start must seed each skill once; the
// second must seed none and keep the choice made in between.
TEST_F(HeadlessTest, TheBuiltInSkillsAreSeededOnceAndADisabledOneStaysDisabled) {
  const std::vector<std::string> builtin = {"docx", "xlsx", "pptx", "image_generation", "canvas"};
  auto ids_in = [](const std::string& answer) {
    std::map<std::string, bool> enabled;
    OrderedJson parsed = OrderedJson::parse(answer);
    for (const auto& skill : parsed["ok"]) {
      enabled[skill["id"].get<std::string>()] = skill["enabled"].get<bool>();
    }
    return enabled;
  };
  {
    auto process = start();
    auto listed = ids_in(call(*process, 1, "list_skills", "{}"));
    // A skill missing from the list reads as false here and fails; the size check after the loop
    // catches one too many.
    for (const auto& id : builtin) EXPECT_TRUE(listed[id]) << id;
    EXPECT_EQ(listed.size(), builtin.size());
    EXPECT_EQ(call(*process, 2, "toggle_skill", R"({"id":"docx","enabled":false})"),
              R"({"id":2,"ok":null})");
    process->close_input();
    EXPECT_EQ(process->wait(), 0);
    std::string log = process->error_output();
    std::size_t at = 0;
    for (const auto& id : builtin) {
      std::string line =
          "INFO quenlow::commands::skills: seeded/updated builtin skill " + id + "\n";
      // The search goes on from the previous skill's line, so the lines must come in the order of
      // `builtin`. The second search, one character further on, finds a repetition of the same
      // line.
      at = log.find(line, at);
      ASSERT_NE(at, std::string::npos) << id << "\n" << log;
      EXPECT_EQ(log.find(line, at + 1), std::string::npos) << id << " seeded twice";
    }
  }
  auto again = start();
  auto listed = ids_in(call(*again, 1, "list_skills", "{}"));
  EXPECT_FALSE(listed["docx"]);
  EXPECT_TRUE(listed["xlsx"]);
  again->close_input();
  EXPECT_EQ(again->wait(), 0);
  // With the skills already in place, the second start has nothing to seed or update, and so logs
  // no such line.
  EXPECT_EQ(again->error_output().find("seeded/updated builtin skill"), std::string::npos);
}

// Follows one task through its life: created, listed, run by hand and deleted. The run fails for
// want of an account, which needs no server and still leaves its trace in the task and in the log.
TEST_F(HeadlessTest, ScheduledTasksAreCreatedListedRunAndDeleted) {
  auto process = start();
  wait_ready(*process);
  const OrderedJson created = OrderedJson::parse(call(
      *process, 1, "create_scheduled_task",
      R"({"name":"日报","schedule":{"kind":"every","everyMs":3600000},"payload":{"kind":"agentTurn","message":"写日报"}})"));
  const std::string id = created["ok"]["id"];
  EXPECT_EQ(created["ok"]["prompt"], "写日报");
  EXPECT_TRUE(created["ok"]["next_run"].is_string());

  const OrderedJson listed = OrderedJson::parse(call(*process, 2, "list_scheduled_tasks", "{}"));
  ASSERT_EQ(listed["ok"].size(), 1u);
  // Compared before the run, because the run sets last_run and the two would then differ.
  EXPECT_EQ(listed["ok"][0], created["ok"]);

  // Signed out, the run reaches the agent loop, which refuses; the run is recorded all the same.
  EXPECT_EQ(call(*process, 3, "run_scheduled_task_now", R"({"id":")" + id + R"("})"),
            R"({"id":3,"err":"未登录，请先登录账号"})");
  // An unknown id gets an error of its own, distinct from that of a run that failed.
  EXPECT_EQ(call(*process, 4, "run_scheduled_task_now", R"({"id":"nobody"})"),
            R"({"id":4,"err":"定时任务不存在"})");
  // The task is listed again because the failed run's answer holds only its error, not the changed
  // task.
  const OrderedJson ran = OrderedJson::parse(call(*process, 5, "list_scheduled_tasks", "{}"));
  EXPECT_TRUE(ran["ok"][0]["last_run"].is_string());

  EXPECT_EQ(call(*process, 6, "delete_scheduled_task", R"({"id":")" + id + R"("})"),
            R"({"id":6,"ok":null})");
  EXPECT_EQ(call(*process, 7, "list_scheduled_tasks", "{}"), R"({"id":7,"ok":[]})");
  process->close_input();
  EXPECT_EQ(process->wait(), 0);
  // Read after the program has ended, so the warning about the failed run is sure to have been
  // written.
  const std::string log = process->error_output();
  EXPECT_NE(log.find("INFO quenlow::services::scheduler: Scheduler loop started\n"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("WARN quenlow::commands::scheduler: run scheduled task " + id +
                     " failed: 未登录，请先登录账号\n"),
            std::string::npos)
      << log;
}

}  // namespace
}  // namespace quenlow::e2e
