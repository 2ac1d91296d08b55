// The agent loop reading one long streamed delta (a reply carrying an image-sized text in a
// single event): the peak resident memory added while the line is read and its delta sent to
// the window, against the line's size (target: at most 6x); the peak of the whole run, which
// also stores the answer's row; and the refusal of a line over the cap with its error text.
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "db/init/init_db.h"
#include "db/queries.h"
#include "fakes/account_server.h"
#include "services/agent/loop/agent_loop.h"
#include "services/agent/loop/reply_stream.h"

namespace {

namespace account = quenlow::fakes::account;
namespace agent = quenlow::services::agent;
extern "C" char** environ;

constexpr std::size_t kBlock = 64 * 1024;

// VmRSS or VmHWM of this process, in KiB.
long status_kib(const std::string& field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(field + ":", 0) == 0) return std::stol(line.substr(field.size() + 1));
  }
  return -1;
}

// Starts a new peak: VmHWM drops to the current resident size.
void reset_peak() {
  std::ofstream("/proc/self/clear_refs") << "5";
}

// The account server in a process of its own, so its copy of the answer is not counted here.
class FakeServerProcess {
 public:
  FakeServerProcess(const std::filesystem::path& dir, std::size_t bytes) {
    nlohmann::json writes = nlohmann::json::array();
    writes.push_back({{"data", R"(data: {"choices":[{"delta":{"content":")"}});
    const std::string block(kBlock, 'x');
    for (std::size_t written = 0; written < bytes; written += kBlock) {
      writes.push_back({{"data", block}});
    }
    writes.push_back({{"data", "\"}}]}\n\n"}});
    writes.push_back({{"data", "data: " + account::finish_event("stop") + "\n\ndata: [DONE]\n\n"}});
    const nlohmann::json script{
        {"routes",
         {{{"method", "POST"},
           {"path", account::kInferencePath},
           {"responses",
            {{{"headers", {{"Content-Type", "text/event-stream"}}}, {"writes", writes}}}}}}}};
    const std::filesystem::path file = dir / "script.json";
    std::ofstream(file) << script.dump();
    int out[2];
    if (pipe(out) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    const std::string program = QUENLOW_FAKE_SERVER_PROGRAM;
    const std::string path = file.string();
    char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>(path.c_str()), nullptr};
    posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    std::string line;
    char c = 0;
    while (read(out[0], &c, 1) == 1 && c != '\n') line += c;
    close(out[0]);
    base_url_ = "http://" + line.substr(line.rfind(' ') + 1);
  }
  ~FakeServerProcess() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }

  const std::string& base_url() const { return base_url_; }

 private:
  pid_t pid_ = 0;
  std::string base_url_;
};

struct Measured {
  agent::AgentRunResult result;
  long read_kib = 0;   // added by the time the long delta reached the window
  long added_kib = 0;  // added over the whole run
};

Measured run_once(std::size_t bytes) {
  const std::filesystem::path dir = [] {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "agent_line_bench_XXXXXX").string();
    return std::filesystem::path(mkdtemp(pattern.data()));
  }();
  Measured measured;
  {
    const FakeServerProcess server(dir, bytes);
    const quenlow::db::Pool pool = quenlow::db::init::init_db(dir);
    const std::string chat =
        quenlow::db::queries::create_chat(pool, std::nullopt, std::nullopt, std::nullopt).id;
    auto session = std::make_shared<quenlow::services::account::AccountSession>();
    session->set({server.base_url(), "access", "refresh", "bench"});
    auto loops = std::make_shared<agent::RunningLoops>();
    // The window's host writes each event as one line of its own.
    long before = 0;
    const agent::AgentEnvironment env{
        pool,
        session,
        loops,
        [&](std::string_view event, std::string_view payload) {
          std::string line;
          line.reserve(payload.size() + event.size() + 32);
          line.append(R"({"event":")").append(event).append(R"(","payload":)").append(payload);
          line += '}';
          if (payload.size() > bytes) measured.read_kib = status_kib("VmHWM") - before;
        },
        nullptr,
        std::nullopt,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr};
    reset_peak();
    before = status_kib("VmRSS");
    measured.result = agent::run_agent_loop(env, {chat, "go", std::nullopt, dir, {}});
    measured.added_kib = status_kib("VmHWM") - before;
  }
  std::filesystem::remove_all(dir);
  return measured;
}

double times(long kib, std::size_t bytes) {
  return static_cast<double>(kib) * 1024 / static_cast<double>(bytes);
}

}  // namespace

int main() {
  const std::size_t accepted = std::size_t{28} << 20;  // a 20 MiB image as a data URL, and some
  const Measured under = run_once(accepted);
  const double reading = times(under.read_kib, accepted);
  std::printf("one %zu MiB delta: run %s\n", accepted >> 20,
              under.result.ok ? "ok" : under.result.text.c_str());
  std::printf(
      "  read and sent to the window: peak memory added %ld KiB = %.2fx the line "
      "(target <= 6) %s\n",
      under.read_kib, reading, reading <= 6 ? "ok" : "OVER TARGET");
  std::printf("  whole run, answer row stored: peak memory added %ld KiB = %.2fx the line\n",
              under.added_kib, times(under.added_kib, accepted));

  const std::size_t refused = std::size_t{40} << 20;
  const Measured over = run_once(refused);
  std::printf("one %zu MiB delta (cap %zu MiB): \"%s\", peak memory added %ld KiB = %.2fx\n",
              refused >> 20, agent::kStreamLineCap >> 20, over.result.text.c_str(), over.added_kib,
              times(over.added_kib, refused));
  return 0;
}
