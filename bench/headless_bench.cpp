// The program through --headless against the sqlite3 shell on the same database file:
// 10 000 get_setting invokes against 10 000 SELECT statements, pipelined (throughput) and one at
// a time (round-trip latency), reported as ratios; and the program's idle resident memory.
// Targets: both ratios at most 3, idle memory at most 30 MB.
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

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr int kCount = 10000;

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

void report(const char* name, const Run& ours, const Run& shell) {
  std::printf("%s\n", name);
  std::printf("  quenlow --headless: %8.1f ms total, %9.0f/s, p50 %7.1f us, p99 %7.1f us\n",
              ours.total_ms, kCount / (ours.total_ms / 1000.0), ours.p50_us, ours.p99_us);
  std::printf("  sqlite3 shell:      %8.1f ms total, %9.0f/s, p50 %7.1f us, p99 %7.1f us\n",
              shell.total_ms, kCount / (shell.total_ms / 1000.0), shell.p50_us, shell.p99_us);
  std::printf("  ratio: time %.2fx, p99 %.2fx (target <= 3x)\n", ours.total_ms / shell.total_ms,
              ours.p99_us / shell.p99_us);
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

  // Each phase on fresh processes, so one phase's threads and caches do not carry into the next.
  auto app = start_app(program, env);
  std::this_thread::sleep_for(1s);
  long idle_kib = resident_kib(app->pid());
  Run ours_sequential = one_at_a_time(*app, invokes);
  stop(*app);
  quenlow::e2e::ChildProcess shell("sqlite3", {db}, {});
  Run shell_sequential = one_at_a_time(shell, selects);
  stop(shell);

  app = start_app(program, env);
  Run ours_pipelined = pipelined(*app, invokes);
  long busy_kib = resident_kib(app->pid());
  stop(*app);
  quenlow::e2e::ChildProcess shell_again("sqlite3", {db}, {});
  Run shell_pipelined = pipelined(shell_again, selects);
  stop(shell_again);

  report("10000 requests, one at a time (round-trip latency)", ours_sequential, shell_sequential);
  report("10000 requests, pipelined (throughput)", ours_pipelined, shell_pipelined);
  std::printf(
      "idle resident memory after start-up: %.1f MB (target <= 30 MB); after the "
      "pipelined run %.1f MB\n",
      idle_kib / 1024.0, busy_kib / 1024.0);
  std::filesystem::remove_all(root);
  return 0;
}
