// The agent loop reading a streamed answer whose deltas the server sends one per write, 1 ms
// apart (the account-server fake in a process of its own), its events written by the headless
// host's line writer into a pipe another process drains: this process's CPU per delta against
// `curl -N` reading the same stream into a pipe (each the difference between a 2 200-delta and a
// 200-delta stream, so start-up and the run's rows do not count), rounds alternating the two.
// Then, with the fake in this process: the resident memory over a 10 000-delta stream (target:
// flat, under 4 MiB of growth from the first to the last tenth), and the time an interrupt takes
// to end a silent stream (target: at most 100 ms).
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "core/debug_log.h"
#include "db/init/init_db.h"
#include "db/queries.h"
#include "fakes/account_server.h"
#include "host/headless/headless_host.h"
#include "services/agent/loop/agent_loop.h"
#include "services/agent/run/agent_state.h"

namespace {

namespace account = quenlow::fakes::account;
namespace agent = quenlow::services::agent;
using quenlow::fakes::FakeServer;
using quenlow::fakes::ScriptedResponse;

extern "C" char** environ;

constexpr int kDeltas = 10'000;
constexpr int kShortDeltas = 200;
constexpr int kLongDeltas = 2'200;
constexpr int kRounds = 3;

double cpu_ms(int who) {
  rusage usage{};
  getrusage(who, &usage);
  auto ms = [](const timeval& t) { return t.tv_sec * 1e3 + t.tv_usec / 1e3; };
  return ms(usage.ru_utime) + ms(usage.ru_stime);
}

long resident_kib() {
  std::ifstream statm("/proc/self/statm");
  long size = 0;
  long resident = 0;
  statm >> size >> resident;
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

std::vector<std::string> delta_payloads(int deltas) {
  std::vector<std::string> payloads;
  payloads.reserve(deltas + 2);
  for (int index = 0; index < deltas; ++index) {
    payloads.push_back(account::content_delta("token " + std::to_string(index) + " "));
  }
  payloads.push_back(account::finish_event("stop"));
  payloads.push_back(account::usage_event(100, deltas));
  return payloads;
}

pid_t spawn(const std::vector<std::string>& args, int stdout_fd) {
  std::vector<char*> argv;
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, stdout_fd, 1);
  pid_t pid = 0;
  if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) std::exit(1);
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

// A process that reads a pipe and discards what it reads; its write end.
class Drain {
 public:
  Drain() {
    int fds[2];
    if (pipe(fds) != 0) std::exit(1);
    pid_ = fork();
    if (pid_ == 0) {
      close(fds[1]);
      static char buffer[1 << 16];
      while (read(fds[0], buffer, sizeof buffer) > 0) {
      }
      _exit(0);
    }
    close(fds[0]);
    fd_ = fds[1];
  }
  ~Drain() {
    close(fd_);
    waitpid(pid_, nullptr, 0);
  }
  int fd() const { return fd_; }

 private:
  pid_t pid_ = 0;
  int fd_ = -1;
};

// The account-server fake in a process of its own, answering every POST with `deltas` deltas,
// one per write, 1 ms apart.
class FakeServerProcess {
 public:
  FakeServerProcess(const std::filesystem::path& dir, int deltas) {
    const nlohmann::json response{{"sse", delta_payloads(deltas)}, {"sse_gap_ms", 1}};
    nlohmann::json routes = nlohmann::json::array();
    for (const char* path : {account::kInferencePath, "/raw"}) {
      routes.push_back({{"method", "POST"}, {"path", path}, {"responses", {response}}});
    }
    const std::filesystem::path file = dir / ("script" + std::to_string(deltas) + ".json");
    std::ofstream(file) << nlohmann::json{{"routes", routes}}.dump();
    int out[2];
    if (pipe(out) != 0) std::exit(1);
    pid_ = spawn({QUENLOW_FAKE_SERVER_PROGRAM, file.string()}, out[1]);
    close(out[1]);
    std::string line;
    char c = 0;
    while (read(out[0], &c, 1) == 1 && c != '\n') line += c;
    close(out[0]);
    base_url_ = "http://" + line.substr(line.rfind(' ') + 1);
  }
  ~FakeServerProcess() {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  const std::string& base_url() const { return base_url_; }

 private:
  pid_t pid_ = 0;
  std::string base_url_;
};

// curl's CPU reading the stream into a pipe.
double curl_ms(const FakeServerProcess& server) {
  const Drain drain;
  const double before = cpu_ms(RUSAGE_CHILDREN);
  pid_t curl = spawn({"curl", "-N", "-s", "-X", "POST", "-H", "Content-Type: application/json",
                      "-d", "{}", server.base_url() + "/raw"},
                     drain.fd());
  waitpid(curl, nullptr, 0);
  return cpu_ms(RUSAGE_CHILDREN) - before;
}

// One data folder with its database and chat, the session and the registry.
struct Setup {
  explicit Setup(const std::string& base_url)
      : dir(make_dir()),
        pool(quenlow::db::init::init_db(dir)),
        chat_id(
            quenlow::db::queries::create_chat(pool, std::nullopt, std::nullopt, std::nullopt).id),
        session(std::make_shared<quenlow::services::account::AccountSession>()),
        loops(std::make_shared<quenlow::services::agent::RunningLoops>()) {
    session->set({base_url, "access", "refresh", "bench"});
  }
  ~Setup() {
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
  }

  static std::filesystem::path make_dir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "agent_bench_XXXXXX").string();
    return mkdtemp(pattern.data());
  }

  agent::AgentEnvironment environment(agent::EventEmitter emit) const {
    const std::filesystem::path log = dir / "debug.log";
    return {pool,
            session,
            loops,
            std::move(emit),
            [log](std::string_view line) { quenlow::core::debug_log_to(log, line); },
            dir,
            nullptr,
            nullptr,
            nullptr,
            nullptr,
            nullptr,
            nullptr};
  }

  agent::AgentRunResult run(const agent::EventEmitter& emit) const {
    return agent::run_agent_loop(environment(emit), {chat_id, "go", std::nullopt, dir, {}});
  }

  std::filesystem::path dir;
  quenlow::db::Pool pool;
  std::string chat_id;
  std::shared_ptr<quenlow::services::account::AccountSession> session;
  std::shared_ptr<quenlow::services::agent::RunningLoops> loops;
};

// This process's CPU over one run, its events written into a pipe by the headless host.
double loop_ms(const Setup& setup) {
  const Drain drain;
  std::optional<quenlow::host::headless::HeadlessHost> host;
  host.emplace(-1, drain.fd());
  const double before = cpu_ms(RUSAGE_SELF);
  const agent::AgentRunResult result = setup.run(
      [&](std::string_view event, std::string_view payload) { host->emit(event, payload); });
  host.reset();
  const double spent = cpu_ms(RUSAGE_SELF) - before;
  if (!result.ok) std::printf("run failed: %s\n", result.text.c_str());
  return spent;
}

// Resident memory at every 1000th chunk of one run.
std::vector<long> memory_over_stream(const Setup& setup) {
  std::vector<long> samples;
  int chunks = 0;
  setup.run([&](std::string_view event, std::string_view) {
    if (event == "agent:stream_chunk" && ++chunks % 1000 == 0) samples.push_back(resident_kib());
  });
  return samples;
}

double interrupt_latency_ms(FakeServer& server, const Setup& setup) {
  ScriptedResponse paused = account::streamed({account::content_delta("a")});
  paused.writes.back() = {"data: " + account::content_delta("b") + "\n\n", {}, "never"};
  account::add_inference(server, paused);
  std::promise<void> first_chunk;
  std::atomic<bool> signalled{false};
  std::future<agent::AgentRunResult> running = std::async(std::launch::async, [&] {
    return setup.run([&](std::string_view event, std::string_view) {
      if (event == "agent:stream_chunk" && !signalled.exchange(true)) first_chunk.set_value();
    });
  });
  first_chunk.get_future().wait();
  const auto started = std::chrono::steady_clock::now();
  agent::send_agent_control(*setup.loops, setup.chat_id, agent::Interrupt{});
  running.wait();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started)
      .count();
}

// CPU per delta of the loop and of curl, each the best of kRounds.
void cpu_per_delta() {
  const std::filesystem::path dir = Setup::make_dir();
  {
    const FakeServerProcess short_server(dir, kShortDeltas);
    const FakeServerProcess long_server(dir, kLongDeltas);
    const Setup short_setup(short_server.base_url());
    const Setup long_setup(long_server.base_url());
    std::vector<double> curl;
    std::vector<double> loop;
    for (int round = 0; round < kRounds; ++round) {
      curl.push_back(curl_ms(long_server) - curl_ms(short_server));
      loop.push_back(loop_ms(long_setup) - loop_ms(short_setup));
    }
    const int deltas = kLongDeltas - kShortDeltas;
    const double curl_us = *std::min_element(curl.begin(), curl.end()) * 1e3 / deltas;
    const double loop_us = *std::min_element(loop.begin(), loop.end()) * 1e3 / deltas;
    std::printf("one delta per write, %d deltas (best of %d rounds)\n", deltas, kRounds);
    std::printf("curl -N into a pipe:            cpu %6.2f us/delta\n", curl_us);
    std::printf("agent loop, events into a pipe: cpu %6.2f us/delta\n", loop_us);
    const double ratio = loop_us / std::max(curl_us, 0.001);
    std::printf("cpu ratio loop/curl: %.2f (target <= 1.30) %s\n", ratio,
                ratio <= 1.3 ? "ok" : "OVER TARGET");
  }
  std::error_code ignored;
  std::filesystem::remove_all(dir, ignored);
}

}  // namespace

int main() {
  cpu_per_delta();

  FakeServer server;
  const ScriptedResponse answer = account::streamed(delta_payloads(kDeltas));
  for (int round = 0; round < 2; ++round) account::add_inference(server, answer);
  Setup setup(server.base_url());

  const std::vector<long> samples = memory_over_stream(setup);
  if (samples.size() >= 2) {
    const long growth = samples.back() - samples.front();
    std::printf(
        "resident memory from delta 1000 to %d: %ld KiB -> %ld KiB, growth %ld KiB "
        "(target < 4096) %s\n",
        kDeltas, samples.front(), samples.back(), growth, growth < 4096 ? "ok" : "OVER TARGET");
  }

  const double latency = interrupt_latency_ms(server, setup);
  std::printf("interrupt of a silent stream: %.1f ms (target <= 100) %s\n", latency,
              latency <= 100 ? "ok" : "OVER TARGET");
  return 0;
}
