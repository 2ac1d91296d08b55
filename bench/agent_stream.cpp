// The agent loop reading a 10 000-delta streamed answer from the loopback fake: its CPU time per
// delta against the HTTP client alone reading the same body (target: at most 3x), the resident
// memory over the stream (target: flat, under 4 MiB of growth from the first to the last tenth),
// and the time an interrupt takes to end a silent stream (target: at most 100 ms).
#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <vector>

#include "core/debug_log.h"
#include "db/init/init_db.h"
#include "db/queries.h"
#include "fakes/account_server.h"
#include "services/agent/agent_loop.h"
#include "services/agent/agent_state.h"
#include "support/http/client.h"

namespace {

namespace account = quenlow::fakes::account;
namespace agent = quenlow::services::agent;
using quenlow::fakes::FakeServer;
using quenlow::fakes::ScriptedResponse;

constexpr int kDeltas = 10'000;
constexpr int kRounds = 3;

double thread_cpu_ms() {
  rusage usage{};
  getrusage(RUSAGE_THREAD, &usage);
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

std::vector<std::string> delta_payloads() {
  std::vector<std::string> payloads;
  payloads.reserve(kDeltas + 2);
  for (int index = 0; index < kDeltas; ++index) {
    payloads.push_back(account::content_delta("token " + std::to_string(index) + " "));
  }
  payloads.push_back(account::finish_event("stop"));
  payloads.push_back(account::usage_event(100, kDeltas));
  return payloads;
}

double client_alone_ms(const std::string& url) {
  const double before = thread_cpu_ms();
  quenlow::http::ResponseStream stream =
      quenlow::http::Client().open(quenlow::http::Request::post_json(url, "{}"));
  std::size_t bytes = 0;
  while (auto chunk = stream.read_chunk()) bytes += chunk->size();
  if (bytes == 0) std::printf("client read nothing\n");
  return thread_cpu_ms() - before;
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

double loop_ms(const Setup& setup) {
  const double before = thread_cpu_ms();
  const agent::AgentRunResult result = setup.run([](std::string_view, std::string_view) {});
  const double spent = thread_cpu_ms() - before;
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

}  // namespace

int main() {
  const std::vector<std::string> payloads = delta_payloads();
  FakeServer server;
  const ScriptedResponse answer = account::streamed(payloads);
  server.add("POST", "/raw", answer);
  for (int round = 0; round < kRounds + 1; ++round) account::add_inference(server, answer);
  Setup setup(server.base_url());

  std::vector<double> client;
  std::vector<double> loop;
  for (int round = 0; round < kRounds; ++round) {
    client.push_back(client_alone_ms(server.url("/raw")));
    loop.push_back(loop_ms(setup));
  }
  const double client_best = *std::min_element(client.begin(), client.end());
  const double loop_best = *std::min_element(loop.begin(), loop.end());
  const double ratio = loop_best / std::max(client_best, 0.001);
  std::printf("answer: %d deltas (best of %d rounds)\n", kDeltas, kRounds);
  std::printf("http client alone: cpu %8.1f ms  %6.2f us/delta\n", client_best,
              client_best * 1e3 / kDeltas);
  std::printf("agent loop:        cpu %8.1f ms  %6.2f us/delta\n", loop_best,
              loop_best * 1e3 / kDeltas);
  std::printf("cpu ratio loop/client: %.2f (target <= 3.00) %s\n", ratio,
              ratio <= 3.0 ? "ok" : "OVER TARGET");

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
