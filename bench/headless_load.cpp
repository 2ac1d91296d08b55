// The program through --headless under load:
// - a burst of 20 000 pipelined set_setting invokes: the time until the last answer, how many
//   failed (target: none), the peak thread count of the process (target: bounded by the task
//   pool's running limit plus the program's own few threads) and a read-back of every value;
// - idle resident memory after start-up (target: at most 30 MB);
// - the peak memory one large invoke line costs, as the rise of the peak resident size: lines of
//   100 MiB (beyond the cap: refused) and 60 MiB (under it) for a command name nobody has (the
//   line is read and parsed, then refused by name: the cost of reading; target at most a small
//   multiple of the line) and for set_setting (reading plus the command storing the value).
#include <stdlib.h>

#include <algorithm>
#include <atomic>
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

constexpr int kWrites = 20000;

// A field of /proc/PID/status in KiB (or a plain count), -1 when missing.
long status_field(int pid, const std::string& name) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind(name + ":", 0) == 0) return std::stol(line.substr(name.size() + 1));
  }
  return -1;
}

struct Folder {
  std::string root;
  std::map<std::string, std::string> env;
};

Folder fresh_folder() {
  Folder folder{"/tmp/quenlow_load_XXXXXX", {}};
  if (!mkdtemp(folder.root.data())) std::exit(1);
  std::filesystem::create_directories(folder.root + "/data");
  std::filesystem::create_directories(folder.root + "/run");
  folder.env = {{"QUENLOW_DATA_DIR", folder.root + "/data"},
                {"XDG_RUNTIME_DIR", folder.root + "/run"}};
  return folder;
}

std::unique_ptr<quenlow::e2e::ChildProcess> start(const std::string& program,
                                                  const Folder& folder) {
  auto app = std::make_unique<quenlow::e2e::ChildProcess>(
      program, std::vector<std::string>{"--headless"}, folder.env);
  app->send(R"({"id":0,"cmd":"get_setting","args":{"key":"x"}})");
  if (!app->read_line(30s)) std::exit(1);
  return app;
}

void stop(quenlow::e2e::ChildProcess& app) {
  app.close_input();
  app.wait(60s);
}

void burst(const std::string& program) {
  Folder folder = fresh_folder();
  auto app = start(program, folder);
  std::this_thread::sleep_for(1s);
  const long idle_kib = status_field(app->pid(), "VmRSS");
  const long idle_threads = status_field(app->pid(), "Threads");

  std::string lines;
  for (int i = 1; i <= kWrites; ++i) {
    lines += R"({"id":)" + std::to_string(i) + R"(,"cmd":"set_setting","args":{"key":"k)" +
             std::to_string(i) + R"(","value":"v)" + std::to_string(i) + "\"}}\n";
  }
  lines.pop_back();
  std::atomic<bool> sampling{true};
  std::atomic<long> peak_threads{0};
  std::thread sampler([&] {
    while (sampling) {
      peak_threads = std::max(peak_threads.load(), status_field(app->pid(), "Threads"));
      std::this_thread::sleep_for(2ms);
    }
  });
  const auto started = Clock::now();
  std::thread sender([&] { app->send(lines); });
  int failed = 0;
  std::string first_failure;
  for (int i = 0; i < kWrites; ++i) {
    auto line = app->read_line(120s);
    if (!line) {
      std::fprintf(stderr, "answer %d missing\n", i);
      std::exit(1);
    }
    if (line->find(R"(,"ok":null})") == std::string::npos) {
      if (failed++ == 0) first_failure = *line;
    }
  }
  const double burst_ms = std::chrono::duration<double, std::milli>(Clock::now() - started).count();
  sender.join();
  sampling = false;
  sampler.join();

  lines.clear();
  for (int i = 1; i <= kWrites; ++i) {
    lines += R"({"id":)" + std::to_string(kWrites + i) +
             R"(,"cmd":"get_setting","args":{"key":"k)" + std::to_string(i) + "\"}}\n";
  }
  lines.pop_back();
  std::thread reader_sender([&] { app->send(lines); });
  int read_back = 0;
  for (int i = 0; i < kWrites; ++i) {
    auto line = app->read_line(120s);
    if (!line) break;
    // {"id":N,"ok":"vM"} with M = N - kWrites.
    auto comma = line->find(',');
    int id = std::stoi(line->substr(6, comma - 6));
    if (line->substr(comma) == ",\"ok\":\"v" + std::to_string(id - kWrites) + "\"}") ++read_back;
  }
  reader_sender.join();
  stop(*app);
  std::filesystem::remove_all(folder.root);

  std::printf("%d pipelined set_setting invokes\n", kWrites);
  std::printf("  burst: %.0f ms (%.0f writes/s), failed %d%s%s\n", burst_ms,
              kWrites / (burst_ms / 1000.0), failed, failed ? ", first: " : "",
              first_failure.c_str());
  std::printf("  read back: %d of %d values\n", read_back, kWrites);
  std::printf("  threads: %ld idle, peak %ld during the burst\n", idle_threads,
              peak_threads.load());
  std::printf("idle resident memory after start-up: %.1f MB (target <= 30 MB)\n",
              idle_kib / 1024.0);
}

// The rise of the peak resident size while one line of `bytes` invoking `command` with one
// large argument is read and answered.
void big_line(const std::string& program, std::size_t bytes, const std::string& command) {
  Folder folder = fresh_folder();
  auto app = start(program, folder);
  std::this_thread::sleep_for(500ms);
  const long before_kib = status_field(app->pid(), "VmHWM");
  const std::string head = R"({"id":1,"cmd":")" + command + R"(","args":{"key":"big","value":")";
  const std::string tail = "\"}}";
  std::string line = head + std::string(bytes - head.size() - tail.size(), 'a') + tail;
  std::thread sender([&] { app->send(line); });
  auto answer = app->read_line(120s);
  sender.join();
  std::this_thread::sleep_for(200ms);
  const long peak_kib = status_field(app->pid(), "VmHWM");
  const long after_kib = status_field(app->pid(), "VmRSS");
  stop(*app);
  std::filesystem::remove_all(folder.root);
  const double line_mb = static_cast<double>(bytes) / (1024.0 * 1024.0);
  const double rise_mb = (peak_kib - before_kib) / 1024.0;
  std::printf(
      "a %.0f MiB invoke line: peak rise %.1f MB (%.2fx the line), resident after %.1f MB;"
      " answer %.80s\n",
      line_mb, rise_mb, rise_mb / line_mb, after_kib / 1024.0, answer ? answer->c_str() : "<none>");
}

}  // namespace

// Usage: bench_headless_load [program]; the program defaults to the one built beside it.
int main(int argc, char** argv) {
  const std::string program = argc > 1 ? argv[1] : QUENLOW_BINARY;
  burst(program);
  for (const char* command : {"no_such_command", "set_setting"}) {
    big_line(program, 100u << 20, command);
    big_line(program, 60u << 20, command);
  }
  return 0;
}
