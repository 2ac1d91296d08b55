// The agent loop running 200 tool iterations against the account-server fake (in a process of
// its own, so its record of the requests is not counted here), each reply calling Read on a small
// file: the loop's CPU time per iteration beyond the tool itself (the reply's stream, the gate
// with its always-allow lookup, the check, the records, the next request), and the resident
// memory across the iterations against what the conversation itself grew by (target: flat, no
// growth beyond the conversation). Also: how long an interrupt takes to end a run that waits for
// the user's answer to a permission question (target: at most 100 ms).
#include <malloc.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "db/init/init_db.h"
#include "db/queries.h"
#include "fakes/account_server.h"
#include "services/agent/loop/agent_loop.h"
#include "services/agent/run/agent_state.h"
#include "services/permission/permission_responders.h"
#include "services/tools/registry.h"

namespace {

namespace account = quenlow::fakes::account;
namespace agent = quenlow::services::agent;
namespace tools = quenlow::services::tools;
extern "C" char** environ;

// Not constexpr, because main sets it from the argument and lowers it for the first run. It is
// both the turn limit of a run and the divisor of the per-iteration figures, so it must not change
// while tool_iterations runs.
int kIterations = 200;
// With 200 iterations this gives ten samples, at results 20, 40 and so on up to 200. Growth is
// last minus first, so a run needs at least two.
constexpr int kSampleEvery = 20;

// Counts only the calling thread, so it must be read on the thread that runs the measured work;
// what other threads spend is left out.
double thread_cpu_ms() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// Bytes the allocator has handed out and not got back.
long heap_in_use_kib() {
  // Unlike the resident size, this falls as soon as a block is freed, even when the allocator
  // keeps the page.
  return static_cast<long>(mallinfo2().uordblks / 1024);
}

long resident_kib() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    // The 6 is the length of "VmRSS:". stol skips the blanks after it and stops at the unit, so
    // the result is in KiB.
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  }
  return -1;
}

std::filesystem::path make_dir() {
  // mkdtemp overwrites the X's in place, so the pattern has to be a writable string. The caller
  // removes the directory.
  std::string pattern = (std::filesystem::temp_directory_path() / "agent_tools_XXXXXX").string();
  return mkdtemp(pattern.data());
}

// The fake in a process of its own, answering every inference request with `payloads`.
class FakeServerProcess {
 public:
  // Writes the script, starts the fake on it and blocks until the fake has printed one line, whose
  // last word is its address. Once this returns, base_url() can be used.
  FakeServerProcess(const std::filesystem::path& dir, const std::vector<std::string>& payloads) {
    const nlohmann::json script{
        {"routes",
         {{{"method", "POST"},
           {"path", account::kInferencePath},
           {"repeat_last", true},
           {"responses",
            {{{"headers", {{"Content-Type", "text/event-stream"}}}, {"sse", payloads}}}}}}}};
    const std::filesystem::path file = dir / "script.json";
    // The temporary stream closes at the end of this statement, so the script is complete on disk
    // before the fake starts.
    std::ofstream(file) << script.dump();
    int out[2];
    // Leaves pid_ at 0, which the destructor takes as nothing to stop.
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
    // With this copy of the write end closed, the read below sees end of file if the fake exits
    // without printing a line; left open, it would block for good.
    close(out[1]);
    std::string line;
    char c = 0;
    while (read(out[0], &c, 1) == 1 && c != '\n') line += c;
    close(out[0]);
    base_url_ = "http://" + line.substr(line.rfind(' ') + 1);
  }
  // A copy would signal and reap the same process a second time.
  FakeServerProcess(const FakeServerProcess&) = delete;
  FakeServerProcess& operator=(const FakeServerProcess&) = delete;
  ~FakeServerProcess() {
    // The check matters beyond tidiness: kill with pid 0 signals this process's whole group, the
    // benchmark included.
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    // Reaps the fake, so it does not stay behind as a zombie while the benchmark goes on.
    waitpid(pid_, nullptr, 0);
  }

  const std::string& base_url() const { return base_url_; }

 private:
  pid_t pid_ = 0;
  std::string base_url_;
};

struct Chat {
  explicit Chat(const std::filesystem::path& dir)
      : pool(quenlow::db::init::init_db(dir)),
        id(quenlow::db::queries::create_chat(pool, std::nullopt, std::nullopt, std::nullopt).id) {}

  // Must stay declared before id: members are initialised in declaration order, and id comes from
  // a chat created through this pool.
  quenlow::db::Pool pool;
  std::string id;
};

agent::AgentEnvironment environment(
    const Chat& chat, const std::string& base_url, agent::EventEmitter emit,
    std::shared_ptr<quenlow::services::permission::PermissionResponders> permissions,
    std::shared_ptr<agent::RunningLoops> loops) {
  auto session = std::make_shared<quenlow::services::account::AccountSession>();
  session->set({base_url, "access", "refresh", "bench"});
  // The values go in by position, so they must follow the order AgentEnvironment declares;
  // permissions is set by name afterwards.
  agent::AgentEnvironment env{chat.pool, session,      std::move(loops), std::move(emit),
                              nullptr,   std::nullopt, nullptr,          nullptr,
                              nullptr,   nullptr,      nullptr};
  env.permissions = std::move(permissions);
  return env;
}

// CPU time of Read on `file` alone, per call, on this thread.
double read_alone_ms(const std::filesystem::path& file, const quenlow::db::Pool& pool) {
  // The registry, context and arguments are built before the clock is read, so only the read_call
  // and execute_builtin_tool calls are timed.
  const tools::ToolRegistry registry = tools::builtin_tools();
  tools::ToolContext context{.pool = pool};
  const nlohmann::json args{{"file_path", file.string()}};
  const double before = thread_cpu_ms();
  for (int i = 0; i < kIterations; ++i)
    tools::execute_builtin_tool(registry.read_call("Read", args), context);
  return (thread_cpu_ms() - before) / kIterations;
}

// Runs the loop once for kIterations turns in a fresh directory. With report false it does the
// same work but prints nothing.
void tool_iterations(bool report) {
  const std::filesystem::path dir = make_dir();
  const std::filesystem::path file = dir / "small.txt";
  std::ofstream(file) << "first line\nsecond line\nthird line\n";
  const std::string arguments = nlohmann::json{{"file_path", file.string()}}.dump();
  {
    // Every reply asks for another Read, so the conversation has no final answer of its own and
    // max_turns is what bounds it.
    const FakeServerProcess server(
        dir, {account::content_delta("Reading."),
              account::tool_call_delta(0, "call-1", "Read", arguments),
              account::finish_event("tool_calls"), account::usage_event(100, 20)});
    // Read before the database opens, to be compared with heap_at_end after it closes. The server
    // object is alive at both readings, so its own strings cancel out.
    const long heap_at_start = heap_in_use_kib();
    // On the heap so that it can be destroyed in the middle of this block, before the last heap
    // reading; env is held the same way.
    auto held = std::make_unique<Chat>(dir);
    const Chat& chat = *held;
    std::vector<long> resident;
    std::vector<long> heap;
    int results = 0;
    auto env = std::make_unique<agent::AgentEnvironment>(environment(
        chat, server.base_url(),
        [&](std::string_view event, std::string_view) {
          // The && keeps other events from advancing the count, so a sample falls on every 20th
          // tool result.
          if (event == "agent:tool_result" && ++results % kSampleEvery == 0) {
            resident.push_back(resident_kib());
            heap.push_back(heap_in_use_kib());
          }
        },
        nullptr, std::make_shared<agent::RunningLoops>()));
    env->data_dir = dir;  // the request dumps: each request's body, the conversation included
    agent::AgentRunOptions options;
    options.max_turns = kIterations;
    // Taken with the database and environment already built, so heap_after minus this is what the
    // run alone left in use.
    const long heap_before = heap_in_use_kib();
    const auto started = std::chrono::steady_clock::now();
    const double cpu_before = thread_cpu_ms();
    const agent::AgentRunResult result =
        agent::run_agent_loop(*env, {chat.id, "read it", std::nullopt, dir, options});
    const double cpu = thread_cpu_ms() - cpu_before;
    const double wall =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started)
            .count();
    const long heap_after = heap_in_use_kib();
    std::size_t row_bytes = 0;
    // Adds up the text of the stored rows, a missing searchable_text counting as nothing, for
    // comparison with the heap the run kept.
    for (const auto& row : quenlow::db::queries::get_messages(chat.pool, chat.id)) {
      row_bytes += row.parts.size() + row.searchable_text.value_or("").size();
    }
    // Has to come before the database closes, since it uses the pool, and after heap_after, so
    // that its allocations do not count as kept by the run.
    const double read_ms = read_alone_ms(file, chat.pool);
    env.reset();
    // From here on chat refers to a destroyed object and must not be used.
    held.reset();  // the database closed, its page cache with it
    const long heap_at_end = heap_in_use_kib();
    if (!report) {
      std::filesystem::remove_all(dir);
      return;
    }
    // For example, 100 ms over 200 iterations is 0.5 ms each; if Read alone takes 0.1 ms, the
    // overhead printed is 0.4 ms.
    const double per_iteration = cpu / kIterations;
    std::printf("%d tool iterations (Read of a 3-line file each): run %s, %d results\n",
                kIterations, result.ok ? "ok" : result.text.c_str(), results);
    std::printf("  wall %.1f ms = %.3f ms/iteration; run thread cpu %.3f ms/iteration\n", wall,
                wall / kIterations, per_iteration);
    std::printf("  Read alone %.3f ms/call; loop overhead beyond the tool %.3f ms/iteration\n",
                read_ms, per_iteration - read_ms);
    // A run that stopped early may have left no samples, and front() and back() need a non-empty
    // vector.
    if (resident.size() >= 2) {
      // Size of the request body dumped at one iteration, found by file name; file_size throws if
      // there is no such dump.
      const auto size = [&](int position) {
        return static_cast<long>(std::filesystem::file_size(
            dir / ("req_dump_iter" + std::to_string(position) + ".json")));
      };
      const long growth = resident.back() - resident.front();
      const long conversation_kib = (size(kIterations) - size(kSampleEvery)) / 1024;
      // With 200 iterations the span is 180, so a heap going from 4000 to 4900 KiB is reported as
      // 5.00 KiB per iteration.
      const int span = kIterations - kSampleEvery;
      std::printf(
          "  resident memory at iteration %d: %ld KiB, at %d: %ld KiB (growth %ld KiB); heap in "
          "use %ld -> %ld KiB: %.2f KiB/iteration, while the request body grew %.2f KiB/iteration "
          "(the conversation as JSON; the run holds it as records with the row's parts)\n",
          kSampleEvery, resident.front(), kIterations, resident.back(), growth, heap.front(),
          heap.back(), static_cast<double>(heap.back() - heap.front()) / span,
          static_cast<double>(conversation_kib) / span);
      const long kept = heap_after - heap_before;
      const long rows_kib = static_cast<long>(row_bytes / 1024);
      // This difference alone decides the verdict; the heap kept while the database is still open
      // is only printed.
      const long left = heap_at_end - heap_at_start;
      std::printf(
          "  heap in use before the run %ld KiB, after it %ld KiB (%ld KiB kept, the stored rows "
          "%ld KiB of them); with the database closed %ld KiB left of the run (target: under 64 "
          "KiB, nothing per iteration outlives the run) %s\n",
          heap_before, heap_after, kept, rows_kib, left, left < 64 ? "ok" : "OVER TARGET");
      std::printf("  resident samples (KiB):");
      for (long sample : resident) std::printf(" %ld", sample);
      std::printf("\n  heap samples (KiB):");
      for (long sample : heap) std::printf(" %ld", sample);
      std::printf("\n");
    }
  }
  std::filesystem::remove_all(dir);
}

// Runs the loop on a second thread until it asks permission for the Bash call, which nobody here
// answers, then interrupts it from this thread and times how long the run takes to end.
void interrupt_while_asking() {
  const std::filesystem::path dir = make_dir();
  {
    quenlow::fakes::FakeServer server;
    account::add_inference(
        server, account::streamed({account::content_delta("Cleaning up."),
                                   account::tool_call_delta(0, "call-1", "Bash",
                                                            R"({"command":"rm -rf /tmp/none"})"),
                                   account::finish_event("tool_calls")}));
    const Chat chat(dir);
    // Kept here as well as in the environment, because the interrupt goes through loops and the
    // count of open questions is read after the run.
    auto permissions = std::make_shared<quenlow::services::permission::PermissionResponders>();
    auto loops = std::make_shared<agent::RunningLoops>();
    std::promise<void> asked;
    std::atomic<bool> signalled{false};
    const agent::AgentEnvironment env = environment(
        chat, server.base_url(),
        [&](std::string_view event, std::string_view) {
          // set_value throws when called twice, so the exchange lets only the first question
          // through.
          if (event == "agent:permission_request" && !signalled.exchange(true)) asked.set_value();
        },
        permissions, loops);
    // The async policy is needed: a deferred run would not start until running.wait(), and the
    // wait for the question before it would never return.
    std::future<agent::AgentRunResult> running = std::async(std::launch::async, [&] {
      return agent::run_agent_loop(env, {chat.id, "clean", std::nullopt, dir, {}});
    });
    asked.get_future().wait();
    // Started after the question has gone out and before the interrupt is sent, so the delivery of
    // the interrupt counts but the run's start does not.
    const auto started = std::chrono::steady_clock::now();
    agent::send_agent_control(*loops, chat.id, agent::Interrupt{});
    running.wait();
    const double latency =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started)
            .count();
    std::printf(
        "interrupt while a permission question waits: run ended in %.1f ms, %zu questions left "
        "(target <= 100 ms, none left) %s\n",
        latency, permissions->size(),
        latency <= 100 && permissions->size() == 0 ? "ok" : "OVER TARGET");
  }
  std::filesystem::remove_all(dir);
}

}  // namespace

// An argument sets the number of iterations (200 by default).
int main(int argc, char** argv) {
  // At least 40, for two samples: "10" and text that is not a number both give 40, while "500"
  // gives 500.
  if (argc > 1) kIterations = std::max(kSampleEvery * 2, std::atoi(argv[1]));
  const int measured = kIterations;
  // The first run needs only the shortest length allowed; the requested one is put back before the
  // measured run.
  kIterations = kSampleEvery * 2;
  tool_iterations(false);  // a first run makes the process's one-time allocations
  kIterations = measured;
  tool_iterations(true);
  interrupt_while_asking();
  return 0;
}
