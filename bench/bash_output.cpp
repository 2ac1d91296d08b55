// The Bash tool through the program, as a user's request runs it: `quenlow --headless` signed in
// against the account-server fake (in this process), whose model answers a message with one
// Bash call, `cat` of a file of 100 MB in 80-byte lines; every line goes out as a `bash:output`
// event on the program's standard output, a pipe that a thread here drains (made with the
// system's 64 KiB; the program widens it to 1 MiB). Measured:
// the program's CPU over the whole message (its every thread, from /proc), against the CPU of
// `cat` itself writing the same file into a drained pipe, in pairs A B A B; each pair's ratio
// and their median. Goal: at most 4x (a program writing the same event lines with no check at
// all takes about 2.7x: the lines are more than twice the bytes cat writes).
//   bench_bash_output [PROGRAM]      (the program defaults to the one built beside it)
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "fakes/account_server.h"
#include "fakes/fake_server.h"
#include "median.h"

extern "C" char** environ;

namespace {

namespace fs = std::filesystem;
namespace account = quenlow::fakes::account;
using Json = nlohmann::json;

constexpr int kPairs = 5;
constexpr std::size_t kFileBytes = 100'000'000;
constexpr double kGoal = 4.0;

// This process's and its reaped children's CPU, in milliseconds.
double children_cpu_ms() {
  rusage usage{};
  ::getrusage(RUSAGE_CHILDREN, &usage);
  return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
         (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

// A running process's CPU over all its threads, in milliseconds (its /proc stat).
double process_cpu_ms(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  std::istringstream fields(text.substr(text.rfind(')') + 2));
  std::string field;
  double ticks = 0;
  for (int index = 3; fields >> field; ++index) {
    if (index == 14 || index == 15) ticks += std::stod(field);
    if (index == 15) break;
  }
  return ticks * 1e3 / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// The program with --headless on pipes: invokes written to its input; its output drained by a
// thread that notes each answer line's id.
class Program {
 public:
  Program(const std::string& program, const fs::path& root) {
    int in[2];
    int out[2];
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) std::exit(1);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    std::vector<std::string> env_text = {"QUENLOW_DATA_DIR=" + (root / "data").string(),
                                         "XDG_RUNTIME_DIR=" + (root / "run").string(),
                                         "QUENLOW_LOG=warn"};
    std::vector<char*> env;
    for (char** entry = environ; *entry; ++entry) env.push_back(*entry);
    for (std::string& entry : env_text) env.push_back(entry.data());
    env.push_back(nullptr);
    std::string path = program;
    std::string flag = "--headless";
    char* argv[] = {path.data(), flag.data(), nullptr};
    if (posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv, env.data()) != 0) {
      std::fprintf(stderr, "cannot start %s\n", program.c_str());
      std::exit(1);
    }
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    input_ = in[1];
    output_ = out[0];
    drain_ = std::thread([this] { drain(); });
  }
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;
  ~Program() {
    ::close(input_);
    drain_.join();
    ::close(output_);
    ::waitpid(pid_, nullptr, 0);
  }

  pid_t pid() const { return pid_; }

  // Sends an invoke and waits for its answer; answers the answer's line.
  std::string call(int id, const std::string& cmd, const Json& args) {
    const std::string line = Json{{"id", id}, {"cmd", cmd}, {"args", args}}.dump() + "\n";
    if (::write(input_, line.data(), line.size()) != static_cast<ssize_t>(line.size())) {
      std::exit(1);
    }
    std::unique_lock lock(mutex_);
    const std::string head = "{\"id\":" + std::to_string(id) + ",";
    answered_.wait(lock, [&] { return answers_.find(head) != std::string::npos || ended_; });
    const std::size_t at = answers_.find(head);
    if (at == std::string::npos) {
      std::fprintf(stderr, "the program ended before answering %s\n", cmd.c_str());
      std::exit(1);
    }
    return answers_.substr(at, answers_.find('\n', at) - at);
  }

 private:
  // Reads everything; keeps only the answer lines (an event line begins {"event").
  void drain() {
    std::string buffer(1 << 16, '\0');
    bool at_line_start = true;
    bool keeping = false;
    std::string kept;
    for (ssize_t n; (n = ::read(output_, buffer.data(), buffer.size())) > 0;) {
      for (std::size_t i = 0; i < static_cast<std::size_t>(n);) {
        if (at_line_start) {
          // {"id":… is an answer, {"event":… an event; a line cut after its brace is kept.
          keeping = i + 2 >= static_cast<std::size_t>(n) || buffer[i + 2] == 'i';
          at_line_start = false;
        }
        const char* end = static_cast<const char*>(
            std::memchr(buffer.data() + i, '\n', static_cast<std::size_t>(n) - i));
        const std::size_t stop =
            end ? static_cast<std::size_t>(end - buffer.data()) + 1 : static_cast<std::size_t>(n);
        if (keeping) kept.append(buffer.data() + i, stop - i);
        if (end) {
          at_line_start = true;
          if (keeping) {
            std::lock_guard lock(mutex_);
            answers_ += kept;
            kept.clear();
            answered_.notify_all();
          }
        }
        i = stop;
      }
    }
    std::lock_guard lock(mutex_);
    ended_ = true;
    answered_.notify_all();
  }

  pid_t pid_ = -1;
  int input_ = -1;
  int output_ = -1;
  std::thread drain_;
  std::mutex mutex_;  // guards answers_ and ended_
  std::condition_variable answered_;
  std::string answers_;
  bool ended_ = false;
};

// `cat FILE` into a pipe drained here: cat's CPU.
double cat_cpu_ms(const fs::path& file) {
  int out[2];
  if (::pipe2(out, O_CLOEXEC) != 0) std::exit(1);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  std::string program = "cat";
  std::string path = file.string();
  char* argv[] = {program.data(), path.data(), nullptr};
  const double before = children_cpu_ms();
  pid_t pid = -1;
  if (posix_spawnp(&pid, "cat", &actions, nullptr, argv, environ) != 0) std::exit(1);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  std::string buffer(1 << 16, '\0');
  while (::read(out[0], buffer.data(), buffer.size()) > 0) {
  }
  ::close(out[0]);
  ::waitpid(pid, nullptr, 0);
  return children_cpu_ms() - before;
}

void make_file(const fs::path& path) {
  std::ofstream out(path, std::ios::binary);
  std::string line(79, 'x');
  line += '\n';
  for (std::size_t written = 0; written < kFileBytes; written += line.size()) out << line;
}

using quenlow::bench::median;

}  // namespace

int main(int argc, char** argv) {
  const std::string program = argc > 1 ? argv[1] : QUENLOW_BINARY;
  const fs::path root =
      fs::temp_directory_path() / ("quenlow-bash-bench-" + std::to_string(::getpid()));
  fs::create_directories(root / "data");
  fs::create_directories(root / "run");
  const fs::path file = root / "100mb.txt";
  make_file(file);

  quenlow::fakes::FakeServer server;
  account::add_title(server, account::whole_answer("读取文件"));
  // The call's result ends the turn; any other request is a new message, which calls Bash.
  quenlow::fakes::Route after_the_call;
  after_the_call.method = "POST";
  after_the_call.path = account::kInferencePath;
  after_the_call.body_contains = {"call-bash"};
  after_the_call.responses = {account::text_answer({"done"})};
  server.add_route(after_the_call);
  account::add_inference(
      server, account::streamed({account::tool_call_delta(
                                     0, "call-bash", "Bash",
                                     Json{{"command", "cat '" + file.string() + "'"}}.dump()),
                                 account::finish_event("tool_calls")}));

  std::vector<double> ours;
  std::vector<double> cats;
  std::vector<double> ratios;
  {
    Program app(program, root);
    int id = 1;
    app.call(id++, "set_server_auth",
             {{"baseUrl", server.base_url() + "/"},
              {"token", "t"},
              {"refreshToken", "r"},
              {"username", "u"}});
    cat_cpu_ms(file);  // the file in the page cache for both
    for (int pair = 0; pair < kPairs; ++pair) {
      const Json chat = Json::parse(app.call(id++, "create_chat", {{"model", "m"}}));
      const double before = process_cpu_ms(app.pid());
      const std::string answer =
          app.call(id++, "send_message",
                   {{"chatId", chat["ok"]["id"]}, {"content", "读一下文件"}, {"model", "m"}});
      ours.push_back(process_cpu_ms(app.pid()) - before);
      if (answer.find("\"ok\"") == std::string::npos) {
        std::fprintf(stderr, "send_message failed: %s\n", answer.c_str());
        return 1;
      }
      cats.push_back(cat_cpu_ms(file));
      ratios.push_back(ours.back() / cats.back());
      std::printf("pair %d: program %.0f ms CPU, cat %.0f ms CPU, ratio %.2fx\n", pair + 1,
                  ours.back(), cats.back(), ratios.back());
    }
  }
  std::printf(
      "Bash cat of 100 MB through the program, its events into a drained pipe: program CPU "
      "median %.0f ms against cat %.0f ms; ratio median %.2fx over %d pairs (goal <= %.0fx)\n",
      median(ours), median(cats), median(ratios), kPairs, kGoal);
  std::error_code ignored;
  fs::remove_all(root, ignored);
  return 0;
}
