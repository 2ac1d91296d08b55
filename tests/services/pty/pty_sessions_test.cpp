/*
 * Runs PtySessions against real shells on pseudo-terminals. The fixture plays the host: it hands
 * each session a callback that records events in log_, a way to run background tasks in tasks_,
 * and a shutdown token. Input goes in as Base64 through write_pty, and output and exits come back
 * as pty:output and pty:exit events with JSON payloads, which the helpers decode and wait for.
 * Tests that check for leftover processes or descriptors wait for tasks_ first, since the
 * background work may still hold them when the exit event arrives.
 */
#include "services/pty/pty_sessions.h"

#include <dirent.h>
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <thread>

#include "core/scoped_env.h"
#include "pty_test_support.h"
#include "services/pty/pty_error.h"
#include "services/pty/shell_choice.h"
#include "support/text/base64.h"
#include "support/wait_limit.h"

namespace quenlow::services::pty {
namespace {

// Tests compare a count from before a session with one from after it to find a descriptor left
// open. It relies on /proc, and the entries that start with a dot are the folder's own links, not
// descriptors.
int open_descriptors() {
  int count = 0;
  DIR* dir = ::opendir("/proc/self/fd");
  while (dirent* entry = ::readdir(dir)) {
    if (entry->d_name[0] != '.') ++count;
  }
  ::closedir(dir);
  return count - 1;  // the listing's own
}

// True when this process has no child left, reaped or not.
bool no_children() {
  // waitpid returns 0 while a child still runs and a process id for a dead one not yet reaped,
  // which this call would then reap. Only -1 with ECHILD means that there is none.
  return ::waitpid(-1, nullptr, WNOHANG) == -1 && errno == ECHILD;
}

class PtySessionsTest : public ::testing::Test {
 protected:
  PtySessionsTest() {
    std::string pattern = ::testing::TempDir() + "pty_XXXXXX";
    // mkdtemp replaces the six X characters in place, so it needs the string's own buffer, and
    // home_ takes the name afterwards.
    if (!mkdtemp(pattern.data())) ADD_FAILURE() << "mkdtemp failed";
    home_ = pattern;
  }
  // The order matters. The host callbacks reach log_ through this, and log_ is destroyed before
  // tasks_, so the background tasks have to end here, before the members go. The folder is removed
  // last, when the shells' tasks are done with it.
  ~PtySessionsTest() override {
    sessions_.reset();
    shutdown_.cancel();
    EXPECT_TRUE(tasks_.wait_for(kWaitLimit));
    std::error_code ignored;
    std::filesystem::remove_all(home_, ignored);
  }

  // The default /bin/sh keeps most tests independent of the user's login shell, which an empty
  // list selects.
  PtyOptions options(std::vector<std::string> shells = {"/bin/sh"}) {
    PtyOptions options;
    options.shells = std::move(shells);
    options.home = home_.string();
    return options;
  }
  void use(PtyOptions options) { sessions_ = std::make_shared<PtySessions>(std::move(options)); }

  // undelivered_events is left unset here; the tests about a slow page fill it in on their copy.
  PtyHost host() {
    return {[this](std::string_view name, std::string_view payload) { log_.add(name, payload); },
            [this](std::function<void()> task) { return tasks_.spawn(std::move(task)); },
            shutdown_};
  }

  // write_pty takes Base64, so tests can pass plain bytes here, and the line feed that submits a
  // command has to be part of them.
  void write(const std::string& id, std::string_view bytes) {
    sessions_->write_pty(id, text::base64_encode(bytes));
  }

  // The decoded output of session `id` so far.
  std::string output_of(const std::string& id) { return output_in(log_.events(), id); }
  // Each payload carries its own padding, so the chunks are decoded one by one and then joined,
  // which lets a search find text split over two events. Taking the events as an argument lets it
  // run on the list that wait_until passes in. Data that does not decode makes std::get throw.
  static std::string output_in(const std::vector<RecordedEvent>& events, const std::string& id) {
    std::string out;
    for (const auto& event : events) {
      if (event.name != "pty:output") continue;
      auto payload = nlohmann::json::parse(event.payload);
      if (payload["id"] != id) continue;
      out += std::get<std::string>(text::base64_decode(payload["data"].get<std::string>()));
    }
    return out;
  }
  bool wait_for_output(const std::string& id, const std::string& part) {
    return log_.wait_until(
        [&](const auto& events) { return output_in(events, id).find(part) != std::string::npos; });
  }
  // The payloads of the "pty:exit" events so far.
  std::vector<std::string> exits() { return exits_in(log_.events()); }
  static std::vector<std::string> exits_in(const std::vector<RecordedEvent>& events) {
    std::vector<std::string> payloads;
    for (const auto& event : events) {
      if (event.name == "pty:exit") payloads.push_back(event.payload);
    }
    return payloads;
  }
  // Waits for at least count exits, so a test that means an exact number compares the whole list
  // afterwards.
  bool wait_for_exits(std::size_t count) {
    return log_.wait_until([&](const auto& events) { return exits_in(events).size() >= count; });
  }
  // The exit event comes in no order with the last output, so the reader's end is waited for too.
  bool wait_for_exit_and_output() { return wait_for_exits(1) && tasks_.wait_for(kWaitLimit); }
  // Turns a PtyError into its message for a plain comparison. Another type of exception is not
  // caught and fails the test.
  std::string error_of(const std::function<void()>& call) {
    try {
      call();
    } catch (const PtyError& error) {
      return error.what();
    }
    return "no error";
  }

  std::filesystem::path home_;
  // tasks_ is built on pool_, so pool_ has to be declared first and is destroyed after it.
  runtime::TaskPool pool_;
  runtime::TaskGroup tasks_{pool_};
  runtime::CancellationToken shutdown_;
  EventLog log_;
  std::shared_ptr<PtySessions> sessions_;
};

TEST_F(PtySessionsTest, AShellThatExitsReportsItsCodeOnceAndIsGone) {
  use(options());
  int descriptors = open_descriptors();
  sessions_->create_pty_session(host(), "t", std::nullopt, 0, 1);
  write("t", "echo hi; exit 3\n");
  ASSERT_TRUE(wait_for_exit_and_output());
  // Comparing the whole list shows that the exit was reported once, and the literal fixes the
  // order of the keys.
  EXPECT_EQ(exits(), std::vector<std::string>{R"({"id":"t","code":3})"});
  EXPECT_NE(output_of("t").find("hi"), std::string::npos);
  EXPECT_FALSE(sessions_->contains("t"));
  EXPECT_EQ(error_of([&] { write("t", "x"); }), "终端会话不存在或已退出");
  EXPECT_EQ(error_of([&] { sessions_->resize_pty("t", 80, 24); }), "终端会话不存在或已退出");
  // The shell was reaped and its terminal closed, so neither a zombie nor a descriptor is left
  // from the session.
  EXPECT_TRUE(no_children());
  EXPECT_EQ(open_descriptors(), descriptors);
}

TEST_F(PtySessionsTest, KillEndsTheShellWithNoCodeAndLeavesNothing) {
  use(options());
  int descriptors = open_descriptors();
  sessions_->create_pty_session(host(), "k", std::nullopt, 80, 24);
  // The background sleep shares the shell's terminal, so the wait for tasks_ below also shows that
  // the session's tasks end when such a job was started. It is a child of the shell and not of
  // this process, so no_children does not see it.
  write("k", "sleep 1000 & echo started\n");
  ASSERT_TRUE(wait_for_output("k", "started"));
  sessions_->kill_pty("k");
  // The id is free as soon as kill_pty returns, before the exit event is waited for.
  EXPECT_FALSE(sessions_->contains("k"));
  ASSERT_TRUE(wait_for_exits(1));
  EXPECT_EQ(exits(), std::vector<std::string>{R"({"id":"k","code":null})"});
  ASSERT_TRUE(tasks_.wait_for(kWaitLimit));
  EXPECT_TRUE(no_children());
  EXPECT_EQ(open_descriptors(), descriptors);
}

TEST_F(PtySessionsTest, TheTerminalIsAtLeastTwoByTwo) {
  use(options());
  sessions_->create_pty_session(host(), "s", std::nullopt, 0, 1);
  // The terminal echoes what is typed, so the marker is computed: the input holds end-$((1+1)),
  // and end-2 can only come from the shell after stty has run. stty prints rows before columns,
  // whereas the calls here take columns first.
  write("s", "stty size; echo end-$((1+1))\n");
  ASSERT_TRUE(wait_for_output("s", "end-2"));
  EXPECT_NE(output_of("s").find("2 2"), std::string::npos);
  sessions_->resize_pty("s", 100, 40);
  write("s", "stty size\n");
  ASSERT_TRUE(wait_for_output("s", "40 100"));
  sessions_->resize_pty("s", 1, 1);
  write("s", "stty size; exit 0\n");
  ASSERT_TRUE(wait_for_exit_and_output());
  std::string out = output_of("s");
  // The search starts at the answer to the larger size, so the 2 2 printed at the beginning cannot
  // satisfy it.
  EXPECT_NE(out.find("2 2", out.find("40 100")), std::string::npos) << out;
  EXPECT_EQ(exits().front(), R"({"id":"s","code":0})");
}

TEST_F(PtySessionsTest, AFullReadIsOneEventOfTenThousandNineHundredTwentyFourCharacters) {
  use(options());
  sessions_->create_pty_session(host(), "big", std::nullopt, 80, 24);
  // Raw mode without echo keeps the terminal from changing or adding to the output, so the bytes
  // arrive in bulk and can fill a read.
  write("big", "stty raw -echo; head -c 300000 /dev/zero | tr '\\0' a; exit 0\n");
  ASSERT_TRUE(wait_for_exit_and_output());
  std::size_t longest = 0;
  for (const auto& event : log_.events()) {
    if (event.name != "pty:output") continue;
    std::size_t length = nlohmann::json::parse(event.payload)["data"].get<std::string>().size();
    // 10924 characters are 2731 groups of four, the padded Base64 of 8192 bytes: 2730 groups hold
    // 8190 bytes, and one more holds the last two.
    EXPECT_LE(length, 10924u);
    longest = std::max(longest, length);
  }
  EXPECT_EQ(longest, 10924u);
  std::string out = output_of("big");
  // The echoed command line contains the letter a as well, so the count may exceed 300000.
  EXPECT_GE(std::count(out.begin(), out.end(), 'a'), 300000);
}

// Each output payload is exactly {"id":…,"data":…}: compact, in that order, the id escaped as
// JSON, the data the padded Base64 of the bytes, every byte value among them.
TEST_F(PtySessionsTest, OutputPayloadsAreExact) {
  use(options());
  // The id mixes a quote, a backslash, a control byte and the UTF-8 bytes of é. JSON escapes the
  // first three and leaves é as it is, which the prefix below spells out.
  const std::string id = "t\"1\\\x01\xC3\xA9";
  sessions_->create_pty_session(host(), id, std::nullopt, 80, 24);
  std::string every_byte;
  std::string printf_line = "stty raw -echo; printf '";
  for (int byte = 0; byte < 256; ++byte) {
    every_byte.push_back(static_cast<char>(byte));
    // Each byte is typed as a three-digit octal escape, such as \012 for 10, so no control byte
    // passes through the terminal as input. printf produces the real bytes once raw mode is on,
    // where a line feed is not turned into two characters.
    printf_line += fmt::format("\\{:03o}", byte);
  }
  write(id, printf_line + "'; exit 0\n");
  ASSERT_TRUE(wait_for_exit_and_output());
  const std::string prefix = R"({"id":"t\"1\\\u0001é","data":")";
  std::size_t outputs = 0;
  for (const auto& event : log_.events()) {
    if (event.name != "pty:output") continue;
    ++outputs;
    ASSERT_EQ(event.payload.substr(0, prefix.size()), prefix) << event.payload;
    auto parsed = nlohmann::json::parse(event.payload);
    std::string data = parsed["data"].get<std::string>();
    ASSERT_TRUE(std::holds_alternative<std::string>(text::base64_decode(data))) << data;
    EXPECT_EQ(event.payload, prefix + data + "\"}");
    // ordered_json keeps the order of insertion; the plain json type would sort data before id.
    EXPECT_EQ(event.payload, nlohmann::ordered_json({{"id", id}, {"data", data}}).dump());
  }
  EXPECT_GT(outputs, 0u);
  EXPECT_NE(output_of(id).find(every_byte), std::string::npos);
}

// A page that takes no event until the test lets it: the host counts every output event it
// was handed, so the reader stops once the count passes the bound, and reads on once released.
TEST_F(PtySessionsTest, APageThatFallsBehindHoldsTheReaderBackAndLosesNothing) {
  PtyOptions held = options();
  // With a bound of 4, counts from 0 to 4 let the reader go on and 5 stops it, so exactly five
  // output events arrive while the page holds.
  held.undelivered_bound = 4;
  use(held);
  const auto outputs = [](const std::vector<RecordedEvent>& events) {
    return static_cast<std::size_t>(
        std::count_if(events.begin(), events.end(),
                      [](const RecordedEvent& event) { return event.name == "pty:output"; }));
  };
  std::atomic<bool> holding = true;
  std::atomic<int> looks = 0;
  PtyHost page = host();
  // This runs on a background task, which is why holding and looks are atomic.
  page.undelivered_events = [&]() -> std::size_t {
    ++looks;
    return holding ? outputs(log_.events()) : 0;
  };
  sessions_->create_pty_session(page, "slow", std::nullopt, 80, 24);
  write("slow",
        "stty raw -echo; head -c 1000000 /dev/zero | tr '\\0' a; echo; echo done; exit 0\n");
  ASSERT_TRUE(log_.wait_until([&](const auto& events) { return outputs(events) == 5; }));
  // The reader looks at the page before every read; many looks later it has read nothing more.
  const int seen = looks;
  const auto deadline = std::chrono::steady_clock::now() + kWaitLimit;
  while (looks < seen + 100 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_GE(looks, seen + 100);
  EXPECT_EQ(outputs(log_.events()), 5u);
  // A million bytes are far more than five reads take, so the commands are blocked on a full
  // terminal and the shell cannot have exited yet.
  EXPECT_TRUE(exits().empty());

  holding = false;
  ASSERT_TRUE(wait_for_exit_and_output());
  std::string out = output_of("slow");
  // Every byte once, in order: the million, after the echoed line, then the end.
  const std::size_t at = out.find(std::string(1000000, 'a') + "\ndone");
  ASSERT_NE(at, std::string::npos);
  // One more a in front would mean that the run is longer than a million, as with a chunk
  // delivered twice.
  EXPECT_NE(out[at - 1], 'a');
  EXPECT_EQ(exits().front(), R"({"id":"slow","code":0})");
}

// A shell that ends while its page is behind: the exit watcher reaps it and stops the reader,
// which still hands on what the terminal holds.
TEST_F(PtySessionsTest, TheLastOutputOfAShellThatEndsWhileThePageIsBehindArrives) {
  PtyOptions held = options();
  held.undelivered_bound = 0;
  use(held);
  PtyHost page = host();
  // One undelivered event against a bound of 0 holds for the whole test, so the page never catches
  // up and the output can only come from the path taken when the shell ends.
  page.undelivered_events = [] { return std::size_t{1}; };
  sessions_->create_pty_session(page, "late", std::nullopt, 80, 24);
  write("late", "echo the-last-words; exit 0\n");
  ASSERT_TRUE(wait_for_exit_and_output());
  EXPECT_EQ(exits(), std::vector<std::string>{R"({"id":"late","code":0})"});
  // The line ending right after the words tells the shell's output from the echoed command, where
  // a semicolon follows them.
  EXPECT_NE(output_of("late").find("the-last-words\r\n"), std::string::npos) << output_of("late");
}

TEST_F(PtySessionsTest, TheDecoderAnswersBeforeTheSessionIsLookedUp) {
  use(options());
  EXPECT_EQ(error_of([&] { sessions_->write_pty("nobody", "aGk"); }), "Invalid padding");
  // 10 is the byte value of the line feed, and offset 4 is its place after the four characters
  // before it, counted from zero.
  EXPECT_EQ(error_of([&] { sessions_->write_pty("nobody", "aGk=\n"); }),
            "Invalid symbol 10, offset 4.");
  // Empty text decodes to no bytes, so the lookup is reached: an unknown id is an error, while an
  // open session accepts the empty write.
  EXPECT_EQ(error_of([&] { sessions_->write_pty("nobody", ""); }), "终端会话不存在或已退出");
  sessions_->create_pty_session(host(), "e", std::nullopt, 80, 24);
  EXPECT_EQ(error_of([&] { sessions_->write_pty("e", ""); }), "no error");
  sessions_->kill_pty("e");
}

TEST_F(PtySessionsTest, UnknownIdsAreNoErrorForKill) {
  use(options());
  // Called outside error_of, so an exception would fail the test; the empty log below shows that
  // no exit event is made up for an unknown id.
  sessions_->kill_pty("none");
  EXPECT_EQ(error_of([&] { sessions_->resize_pty("none", 2, 2); }), "终端会话不存在或已退出");
  EXPECT_TRUE(log_.events().empty());
}

TEST_F(PtySessionsTest, WhenNoShellStartsTheLastOneIsNamed) {
  use(options({"/nonexistent/first", "/nonexistent/second"}));
  // Both shells fail, but the message carries just the path and system error of the last one
  // tried.
  EXPECT_EQ(error_of([&] { sessions_->create_pty_session(host(), "x", std::nullopt, 80, 24); }),
            "无法启动 shell：/nonexistent/second: No such file or directory");
  EXPECT_FALSE(sessions_->contains("x"));
  EXPECT_TRUE(no_children());
}

TEST_F(PtySessionsTest, ALaterShellIsTriedWhenTheFirstCannotStart) {
  use(options({"/nonexistent/first", "/bin/sh"}));
  sessions_->create_pty_session(host(), "f", std::nullopt, 80, 24);
  write("f", "exit 4\n");
  ASSERT_TRUE(wait_for_exits(1));
  EXPECT_EQ(exits().front(), R"({"id":"f","code":4})");
}

TEST_F(PtySessionsTest, TheLoginShellRunsWithAnXtermTerminalInTheGivenFolder) {
  // The login shell reads its start files from $HOME: an empty one keeps the machine's own
  // (a version manager's hook waiting on its lock, say) out of the test.
  const ScopedEnv empty_home("HOME", home_.string());
  use(options({}));
  auto folder = home_ / "work dir";
  std::filesystem::create_directory(folder);
  // The space in the folder's name shows that the path reaches the shell as one piece.
  sessions_->create_pty_session(host(), "l", folder.string(), 80, 24);
  write("l", "echo \"term=$TERM\"; pwd; exit 0\n");
  ASSERT_TRUE(wait_for_exit_and_output());
  std::string out = output_of("l");
  // The typed line holds term=$TERM, so this text appears only after the shell has expanded the
  // variable.
  EXPECT_NE(out.find("term=xterm-256color"), std::string::npos) << out;
  EXPECT_NE(out.find(folder.string()), std::string::npos) << out;
  EXPECT_EQ(exits().front(), R"({"id":"l","code":0})");
}

TEST_F(PtySessionsTest, CreatingUnderATakenIdEndsTheEarlierShell) {
  use(options());
  sessions_->create_pty_session(host(), "same", std::nullopt, 80, 24);
  write("same", "echo first-$$\n");
  ASSERT_TRUE(wait_for_output("same", "first-"));
  sessions_->create_pty_session(host(), "same", std::nullopt, 80, 24);
  EXPECT_EQ(sessions_->ids(), std::vector<std::string>{"same"});
  // The write has to reach the new shell, so the end of the earlier one must not remove the entry
  // that now has the same id.
  write("same", "exit 9\n");
  ASSERT_TRUE(wait_for_exits(2));
  std::vector<std::string> payloads = exits();
  // The two shells end independently, so their events may come in either order. Sorting puts code
  // 9 first, because the digit comes before the n of null.
  std::sort(payloads.begin(), payloads.end());
  EXPECT_EQ(payloads, (std::vector<std::string>{R"({"id":"same","code":9})",
                                                R"({"id":"same","code":null})"}));
  ASSERT_TRUE(tasks_.wait_for(kWaitLimit));
  EXPECT_TRUE(no_children());
}

TEST_F(PtySessionsTest, TheProgramsEndEndsEverySession) {
  use(options());
  sessions_->create_pty_session(host(), "a", std::nullopt, 80, 24);
  sessions_->create_pty_session(host(), "b", std::nullopt, 80, 24);
  // No kill_pty is called: cancelling the token alone has to end both shells, reap them and clear
  // the list of ids.
  shutdown_.cancel();
  ASSERT_TRUE(tasks_.wait_for(kWaitLimit));
  EXPECT_TRUE(sessions_->ids().empty());
  EXPECT_TRUE(no_children());
}

TEST(ChooseWorkingDir, TakesAUsableCwdElseHomeElseTheCurrentFolder) {
  std::string existing = std::filesystem::temp_directory_path().string();
  EXPECT_EQ(choose_working_dir(existing, "/home/x"), existing);
  EXPECT_EQ(choose_working_dir("   ", "/home/x"), "/home/x");
  // The given folder is not trimmed before it is looked up, so a leading space makes it a
  // different path that does not exist. Only an existing folder counts, which rules out the plain
  // file below as well.
  EXPECT_EQ(choose_working_dir(" " + existing, "/home/x"), "/home/x");
  EXPECT_EQ(choose_working_dir("/no/such/folder", "/home/x"), "/home/x");
  EXPECT_EQ(choose_working_dir("/etc/hostname", "/home/x"), "/home/x");
  EXPECT_EQ(choose_working_dir(std::nullopt, ""), ".");
  EXPECT_EQ(choose_working_dir(std::nullopt, std::nullopt), ".");
  // A lone 0xff is not valid UTF-8, and such a home is treated like an empty or absent one.
  EXPECT_EQ(choose_working_dir(std::nullopt, std::string("\xff")), ".");
}

}  // namespace
}  // namespace quenlow::services::pty
