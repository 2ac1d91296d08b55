// The program through --headless against the sqlite3 shell on the same database file:
// 10 000 get_setting invokes against 10 000 SELECT statements, one at a time (round-trip
// latency) and pipelined (throughput), in rounds of 1 000 that the two sides take in turn, A B A
// B; the median of the pairs' ratios; and the program's idle resident memory. Then the cheap
// reads (a small file's size and text, a small folder, the device, a chat's usage…) one at a
// time, taking turns with get_setting round by round: each one's p50 against get_setting's.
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

constexpr int kCheapRounds = 10;
constexpr int kCheapRound = 100;

struct CheapRead {
  std::string name;
  double p50_us = 0;
  double setting_p50_us = 0;
};

// Each cheap read against get_setting, one at a time, rounds taking turns: the medians of the
// rounds' p50s. Calls that fail end the benchmark.
std::vector<CheapRead> cheap_reads(quenlow::e2e::ChildProcess& app, const std::string& root) {
  const std::string files = root + "/files";
  std::filesystem::create_directories(files + "/few");
  std::ofstream(files + "/small.txt") << std::string(1000, 'x');
  for (int i = 0; i < 5; ++i) std::ofstream(files + "/few/" + std::to_string(i) + ".txt") << i;
  app.send(R"({"id":999999,"cmd":"create_chat","args":{"model":"m"}})");
  const auto created = app.read_line(30s);
  const std::size_t id_at = created ? created->find("\"id\":\"", 10) : std::string::npos;
  if (id_at == std::string::npos) std::exit(1);
  const std::string chat_id = created->substr(id_at + 6, created->find('"', id_at + 6) - id_at - 6);
  const std::string small = "\"" + files + "/small.txt\"";
  const std::vector<std::pair<std::string, std::string>> reads = {
      {"get_file_size", R"({"path":)" + small + "}"},
      {"read_file_content", R"({"path":)" + small + "}"},
      {"read_file_base64", R"({"path":)" + small + "}"},
      {"list_directory", R"({"path":")" + files + R"(/few"})"},
      {"workspace_status", R"({"path":")" + files + R"("})"},
      {"get_device_info", "{}"},
      {"get_context_usage", R"({"chatId":")" + chat_id + R"("})"},
  };
  std::vector<CheapRead> out;
  int id = 1'000'000;
  const auto calls = [&](const std::string& cmd, const std::string& args) {
    std::vector<std::string> lines;
    for (int i = 0; i < kCheapRound; ++i) {
      lines.push_back(R"({"id":)" + std::to_string(id++) + R"(,"cmd":")" + cmd + R"(","args":)" +
                      args + "}");
    }
    return lines;
  };
  for (const auto& [cmd, args] : reads) {
    std::vector<double> ours, setting;
    for (int round = 0; round < kCheapRounds; ++round) {
      const auto requests = calls(cmd, args);
      ours.push_back(one_at_a_time(app, requests).p50_us);
      setting.push_back(
          one_at_a_time(app, calls("get_setting", R"({"key":"workspace_dir"})")).p50_us);
    }
    app.send(calls(cmd, args).front());
    const auto answer = app.read_line(30s);
    if (!answer || answer->find("\"ok\"") == std::string::npos) {
      std::fprintf(stderr, "%s failed: %s\n", cmd.c_str(), answer ? answer->c_str() : "no answer");
      std::exit(1);
    }
    out.push_back({cmd, median(ours), median(setting)});
  }
  return out;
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
  const std::vector<CheapRead> cheap = cheap_reads(*app, root);
  stop(*app);
  stop(shell);

  report("10000 get_setting invokes against as many SELECTs, one at a time (round trips)",
         ours_sequential, shell_sequential, 1.3);
  report("the same, pipelined (throughput)", ours_pipelined, shell_pipelined, 3.0);
  std::printf(
      "idle resident memory after start-up: %.1f MB (goal <= 30 MB); after the "
      "pipelined runs %.1f MB\n",
      idle_kib / 1024.0, busy_kib / 1024.0);
  std::printf("cheap reads one at a time, %d rounds of %d taking turns with get_setting:\n",
              kCheapRounds, kCheapRound);
  for (const CheapRead& read : cheap) {
    std::printf("  %-48s p50 %7.1f us, get_setting %7.1f us: %.2fx\n", read.name.c_str(),
                read.p50_us, read.setting_p50_us, read.p50_us / read.setting_p50_us);
  }
  std::filesystem::remove_all(root);
  return 0;
}
