// The Bash tool on a command that prints 100 MB (`cat` of a generated file of 80-byte lines):
// the CPU this process spends in the call (reading both pipes, cutting lines, decoding, one
// `bash:output` event per line written by the headless host's line writer into a pipe that
// another process drains) against the CPU `cat` itself spends writing the file into a pipe, and
// the call's growth of the process's peak memory for 10 MB and for 100 MB of output, which must
// stay the same (flat past the 30 000-byte cap). Each measured call runs in a forked child, so
// peaks and CPU times are the call's own; the rounds alternate the two.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "db/init/init_db.h"
#include "host/headless/headless_host.h"
#include "services/tools/tool_context.h"
#include "services/tools/tool_objects.h"
#include "support/process/run.h"

namespace {

namespace fs = std::filesystem;
namespace process = quenlow::process;
namespace tools = quenlow::services::tools;
using Clock = std::chrono::steady_clock;

struct Report {
  double wall_ms = 0;
  double self_cpu_ms = 0;     // this process during the call
  double self_system_ms = 0;  // the part of it spent in the kernel
  double child_cpu_ms = 0;    // the command (the shell and cat)
  long peak_growth_kb = 0;
  std::uint64_t events = 0;
};

double cpu_ms(const rusage& usage) {
  return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
         (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

long vm_hwm_kb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  }
  return 0;
}

void reset_peak() {
  std::ofstream("/proc/self/clear_refs") << "5";
}

// Runs `body` in a forked child and reads back the report it fills.
Report in_child(Report (*body)(const fs::path&, const fs::path&), const fs::path& file,
                const fs::path& data) {
  int fds[2];
  if (::pipe(fds) != 0) std::exit(1);
  pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    Report report = body(file, data);
    if (::write(fds[1], &report, sizeof report) != sizeof report) ::_exit(3);
    ::_exit(0);
  }
  ::close(fds[1]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  Report report;
  if (::read(fds[0], &report, sizeof report) != sizeof report || !WIFEXITED(status) ||
      WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "measurement failed\n");
    std::exit(1);
  }
  ::close(fds[0]);
  return report;
}

Report bash_call(const fs::path& file, const fs::path& data) {
  quenlow::db::Pool pool = quenlow::db::init::init_db(data);
  // The events' reader: a process of its own that discards what it reads.
  int out[2];
  if (::pipe(out) != 0) std::_Exit(4);
  pid_t drain = ::fork();
  if (drain == 0) {
    ::close(out[1]);
    static char buffer[1 << 16];
    while (::read(out[0], buffer, sizeof buffer) > 0) {
    }
    ::_exit(0);
  }
  ::close(out[0]);
  std::uint64_t events = 0;
  std::optional<quenlow::host::headless::HeadlessHost> host;
  host.emplace(-1, out[1]);
  tools::ToolContext context{.pool = pool};
  context.app.emit = [&](std::string_view event, std::string_view payload) {
    ++events;
    host->emit(event, payload);
  };
  context.chat_id = "bench";
  context.workspace_dir = data;
  nlohmann::json args = {{"command", "cat '" + file.string() + "'"}};
  reset_peak();
  long peak_before = vm_hwm_kb();
  rusage self_before{};
  rusage children_before{};
  ::getrusage(RUSAGE_SELF, &self_before);
  ::getrusage(RUSAGE_CHILDREN, &children_before);
  auto start = Clock::now();
  tools::ToolResult result = tools::kBashTool.execute(args, context);
  host.reset();
  Report report;
  report.wall_ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  rusage self_after{};
  rusage children_after{};
  ::getrusage(RUSAGE_SELF, &self_after);
  ::getrusage(RUSAGE_CHILDREN, &children_after);
  if (!result.ok()) std::_Exit(2);
  report.self_cpu_ms = cpu_ms(self_after) - cpu_ms(self_before);
  report.self_system_ms = (self_after.ru_stime.tv_sec - self_before.ru_stime.tv_sec) * 1e3 +
                          (self_after.ru_stime.tv_usec - self_before.ru_stime.tv_usec) / 1e3;
  report.child_cpu_ms = cpu_ms(children_after) - cpu_ms(children_before);
  report.peak_growth_kb = vm_hwm_kb() - peak_before;
  report.events = events;
  ::close(out[1]);
  ::waitpid(drain, nullptr, 0);
  return report;
}

// `cat FILE` into a pipe drained by this process: cat's own CPU.
Report plain_cat(const fs::path& file, const fs::path&) {
  process::Command command;
  command.program = "cat";
  command.args = {file.string()};
  rusage children_before{};
  ::getrusage(RUSAGE_CHILDREN, &children_before);
  auto start = Clock::now();
  process::Child child = process::Child::spawn(command);
  process::run(child, {}, [](process::Stream, std::string_view) {});
  Report report;
  report.wall_ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  rusage children_after{};
  ::getrusage(RUSAGE_CHILDREN, &children_after);
  report.child_cpu_ms = cpu_ms(children_after) - cpu_ms(children_before);
  return report;
}

void make_file(const fs::path& path, std::size_t bytes) {
  std::ofstream out(path, std::ios::binary);
  std::string line(79, 'x');
  line += '\n';
  for (std::size_t written = 0; written < bytes; written += line.size()) out << line;
}

}  // namespace

int main() {
  fs::path scratch =
      fs::temp_directory_path() / ("quenlow-bash-bench-" + std::to_string(::getpid()));
  fs::create_directories(scratch);
  fs::path big = scratch / "100mb.txt";
  fs::path small = scratch / "10mb.txt";
  make_file(big, 100'000'000);
  make_file(small, 10'000'000);

  Report best_tool;
  Report best_cat;
  best_tool.self_cpu_ms = best_cat.child_cpu_ms = 1e18;
  for (int round = 0; round < 3; ++round) {
    Report tool = in_child(bash_call, big, scratch / ("data" + std::to_string(round)));
    Report cat = in_child(plain_cat, big, scratch);
    if (tool.self_cpu_ms < best_tool.self_cpu_ms) best_tool = tool;
    if (cat.child_cpu_ms < best_cat.child_cpu_ms) best_cat = cat;
  }
  Report small_tool = in_child(bash_call, small, scratch / "data-small");
  std::printf(
      "Bash cat 100 MB, events into a pipe: wall %.0f ms, tool CPU %.0f ms (%.0f ms in the "
      "kernel, %llu events), command CPU %.0f ms\n",
      best_tool.wall_ms, best_tool.self_cpu_ms, best_tool.self_system_ms,
      static_cast<unsigned long long>(best_tool.events), best_tool.child_cpu_ms);
  std::printf("plain cat 100 MB into a drained pipe: wall %.0f ms, cat CPU %.0f ms\n",
              best_cat.wall_ms, best_cat.child_cpu_ms);
  std::printf("tool CPU / cat CPU: %.2fx (target <= 3)\n",
              best_tool.self_cpu_ms / best_cat.child_cpu_ms);
  std::printf("peak memory growth of the call: %ld KB for 10 MB, %ld KB for 100 MB of output\n",
              small_tool.peak_growth_kb, best_tool.peak_growth_kb);

  std::error_code ignored;
  fs::remove_all(scratch, ignored);
  return 0;
}
