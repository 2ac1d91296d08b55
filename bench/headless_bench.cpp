// The program through --headless against the sqlite3 shell on the same database file:
// 10 000 get_setting invokes against 10 000 SELECT statements, one at a time (round-trip
// latency) and pipelined (throughput), in rounds of 1 000 that the two sides take in turn, A B A
// B; the median of the pairs' ratios; and the program's idle resident memory.
// Goals: round trips at most 1.3x, pipelined at most 3x, idle memory at most 30 MB.
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"
#include "median.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr int kCount = 10000;
// Requests of one side in a round; the sides take turns round by round.
constexpr int kRound = 1000;

struct Run {
  double total_ms = 0;
  double p50_us = 0;
  double p99_us = 0;
};

double micros(Clock::duration d) {
  return std::chrono::duration<double, std::micro>(d).count();
}

double percentile(std::vector<double> values, double p) {
  std::sort(values.begin(), values.end());
  return values[static_cast<std::size_t>(p * static_cast<double>(values.size() - 1))];
}

// Sends every request from a second thread while this one reads the answers: throughput.
Run pipelined(quenlow::e2e::ChildProcess& child, const std::vector<std::string>& requests) {
  std::vector<Clock::time_point> sent(requests.size());
  std::vector<Clock::time_point> received(requests.size());
  std::thread sender([&] {
    for (std::size_t i = 0; i < requests.size(); ++i) {
      sent[i] = Clock::now();
      child.send(requests[i]);
    }
  });
  for (std::size_t i = 0; i < requests.size(); ++i) {
    if (!child.read_line(60s)) {
      std::fprintf(stderr, "answer %zu missing\n", i);
      std::exit(1);
    }
    received[i] = Clock::now();
  }
  sender.join();
  std::vector<double> latencies;
  for (std::size_t i = 0; i < requests.size(); ++i)
    latencies.push_back(micros(received[i] - sent[i]));
  return {micros(received.back() - sent.front()) / 1000.0, percentile(latencies, 0.5),
          percentile(latencies, 0.99)};
}

// One request at a time, each waiting for its answer: round-trip latency.
Run one_at_a_time(quenlow::e2e::ChildProcess& child, const std::vector<std::string>& requests) {
  std::vector<double> latencies;
  auto start = Clock::now();
  for (const auto& request : requests) {
    auto sent = Clock::now();
    child.send(request);
    if (!child.read_line(60s)) {
      std::fprintf(stderr, "answer missing\n");
      std::exit(1);
    }
    latencies.push_back(micros(Clock::now() - sent));
  }
  return {micros(Clock::now() - start) / 1000.0, percentile(latencies, 0.5),
          percentile(latencies, 0.99)};
}

long resident_kib(int pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  }
  return -1;
}

using quenlow::bench::median;

// The pairs' figures: each side's median total, p50 and p99 over the rounds, and the median of the
// ratios of the pairs' totals.
void report(const char* name, const std::vector<Run>& ours, const std::vector<Run>& shell,
            double goal) {
  std::vector<double> ratios, ours_ms, shell_ms, ours_p50, shell_p50, ours_p99, shell_p99;
  for (std::size_t i = 0; i < ours.size(); ++i) {
    ratios.push_back(ours[i].total_ms / shell[i].total_ms);
    ours_ms.push_back(ours[i].total_ms);
    shell_ms.push_back(shell[i].total_ms);
    ours_p50.push_back(ours[i].p50_us);
    shell_p50.push_back(shell[i].p50_us);
    ours_p99.push_back(ours[i].p99_us);
    shell_p99.push_back(shell[i].p99_us);
  }
  std::printf("%s, %zu pairs A B\n", name, ours.size());
  std::printf("  quenlow --headless: %8.1f ms a round, p50 %7.1f us, p99 %7.1f us\n",
              median(ours_ms), median(ours_p50), median(ours_p99));
  std::printf("  sqlite3 shell:      %8.1f ms a round, p50 %7.1f us, p99 %7.1f us\n",
              median(shell_ms), median(shell_p50), median(shell_p99));
  std::printf("  ratio of the pairs' times: median %.2fx (goal <= %.1fx); p50 %.2fx, p99 %.2fx\n",
              median(ratios), goal, median(ours_p50) / median(shell_p50),
              median(ours_p99) / median(shell_p99));
}

// The program started on the benchmark's data folder, answering, with the setting stored.
std::unique_ptr<quenlow::e2e::ChildProcess> start_app(
    const std::string& program, const std::map<std::string, std::string>& env) {
  auto app = std::make_unique<quenlow::e2e::ChildProcess>(
      program, std::vector<std::string>{"--headless"}, env);
  app->send(R"({"id":0,"cmd":"set_setting","args":{"key":"workspace_dir","value":"/w"}})");
  if (!app->read_line(30s)) std::exit(1);
  return app;
}

void stop(quenlow::e2e::ChildProcess& child) {
  child.close_input();
  child.wait(30s);
}

}  // namespace

// Usage: bench_headless [program]; the program defaults to the one built beside it.
int main(int argc, char** argv) {
  const std::string program = argc > 1 ? argv[1] : QUENLOW_BINARY;
  std::string root = "/tmp/quenlow_bench_XXXXXX";
  if (!mkdtemp(root.data())) return 1;
  std::filesystem::create_directories(root + "/data");
  std::filesystem::create_directories(root + "/run");
  std::map<std::string, std::string> env = {{"QUENLOW_DATA_DIR", root + "/data"},
                                            {"XDG_RUNTIME_DIR", root + "/run"}};
  std::vector<std::string> invokes;
  std::vector<std::string> selects;
  for (int i = 1; i <= kCount; ++i) {
    invokes.push_back(R"({"id":)" + std::to_string(i) +
                      R"(,"cmd":"get_setting","args":{"key":"workspace_dir"}})");
    selects.push_back("SELECT value FROM app_settings WHERE key = 'workspace_dir';");
  }
  const std::string db = root + "/data/quenlow.db";

  // Both sides stay up and take turns, round by round, so the machine's load weighs on both
  // alike.
  auto app = start_app(program, env);
  std::this_thread::sleep_for(1s);
  const long idle_kib = resident_kib(app->pid());
  quenlow::e2e::ChildProcess shell("sqlite3", {db}, {});
  const auto round_of = [](const std::vector<std::string>& all, int round) {
    return std::vector<std::string>(all.begin() + round * kRound,
                                    all.begin() + (round + 1) * kRound);
  };
  std::vector<Run> ours_sequential, shell_sequential, ours_pipelined, shell_pipelined;
  for (int round = 0; round < kCount / kRound; ++round) {
    ours_sequential.push_back(one_at_a_time(*app, round_of(invokes, round)));
    shell_sequential.push_back(one_at_a_time(shell, round_of(selects, round)));
  }
  for (int round = 0; round < kCount / kRound; ++round) {
    ours_pipelined.push_back(pipelined(*app, round_of(invokes, round)));
    shell_pipelined.push_back(pipelined(shell, round_of(selects, round)));
  }
  const long busy_kib = resident_kib(app->pid());
  stop(*app);
  stop(shell);

  report("10000 get_setting invokes against as many SELECTs, one at a time (round trips)",
         ours_sequential, shell_sequential, 1.3);
  report("the same, pipelined (throughput)", ours_pipelined, shell_pipelined, 3.0);
  std::printf(
      "idle resident memory after start-up: %.1f MB (goal <= 30 MB); after the "
      "pipelined runs %.1f MB\n",
      idle_kib / 1024.0, busy_kib / 1024.0);
  std::filesystem::remove_all(root);
  return 0;
}
