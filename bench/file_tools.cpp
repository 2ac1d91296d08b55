// The Read tool on a 50 MB text file against `cat FILE > /dev/null`, and the Edit tool on a
// 10 MB file against `sed -i` making the same one replacement. Each side runs in a child
// process of its own; the report gives the best wall time of several rounds and the peak
// resident memory (wait4's ru_maxrss), as ratios ours / theirs, and how much the call itself
// raised the tool process's peak (VmHWM after the call minus before, the peak reset first).
// Read must stay within its 50 000-byte cap plus one read buffer.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "db/init/init_db.h"
#include "services/tools/tool_context.h"
#include "services/tools/tool_objects.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
namespace tools = quenlow::services::tools;

constexpr int kRounds = 5;

struct Sample {
  double ms = 0;
  long max_rss_kb = 0;
  long call_growth_kb = 0;  // the tool side only
};

// What a child reports about its own work: the call's time and peak growth.
struct ChildReport {
  double ms = -1;  // below 0: the parent times the whole child
  long growth_kb = 0;
};

long vm_hwm_kb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  }
  return 0;
}

// Runs `body` in a forked child; its wall time, peak memory and what it reports through a pipe.
Sample in_child(const std::function<ChildReport()>& body) {
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) std::exit(1);
  const auto start = Clock::now();
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(pipe_fds[0]);
    const ChildReport child = body();
    if (::write(pipe_fds[1], &child, sizeof child) != sizeof child) ::_exit(3);
    ::_exit(0);
  }
  ::close(pipe_fds[1]);
  rusage usage{};
  int status = 0;
  ::wait4(pid, &status, 0, &usage);
  const auto elapsed = Clock::now() - start;
  ChildReport child;
  if (::read(pipe_fds[0], &child, sizeof child) != sizeof child) child.growth_kb = -1;
  ::close(pipe_fds[0]);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "child failed\n");
    std::exit(1);
  }
  const double ms =
      child.ms >= 0 ? child.ms : std::chrono::duration<double, std::milli>(elapsed).count();
  return {ms, usage.ru_maxrss, child.growth_kb};
}

// The program with `args` (stdout to /dev/null), as a child process.
Sample run_program(const std::vector<std::string>& args) {
  return in_child([&] {
    std::vector<char*> argv;
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    const int null_fd = ::open("/dev/null", O_WRONLY);
    ::dup2(null_fd, STDOUT_FILENO);
    ::execvp(argv[0], argv.data());
    ::_exit(127);
    return ChildReport{};
  });
}

// One tool call in a child process, after a warm-up call on `warm_up` (so the code and data
// pages the call touches first are in): its time and the growth of the peak during the call.
Sample run_tool(const tools::Tool& tool, const nlohmann::json& args, const nlohmann::json& warm_up,
                const fs::path& data) {
  return in_child([&] {
    tools::ToolContext context{.pool = quenlow::db::init::init_db(data)};
    tool.execute(warm_up, context);
    // Resets the peak to the current resident size (Linux 4.0 and later).
    std::ofstream("/proc/self/clear_refs") << "5";
    const long before = vm_hwm_kb();
    const auto start = Clock::now();
    const tools::ToolResult result = tool.execute(args, context);
    const auto elapsed = Clock::now() - start;
    if (!result.ok()) {
      std::fprintf(stderr, "%s\n", result.text().c_str());
      ::_exit(2);
    }
    return ChildReport{std::chrono::duration<double, std::milli>(elapsed).count(),
                       vm_hwm_kb() - before};
  });
}

Sample best(const std::function<Sample()>& once, const std::function<void()>& before = {}) {
  Sample out{1e300, 0, 0};
  for (int i = 0; i < kRounds; ++i) {
    if (before) before();
    const Sample sample = once();
    out.ms = std::min(out.ms, sample.ms);
    out.max_rss_kb = std::max(out.max_rss_kb, sample.max_rss_kb);
    out.call_growth_kb = std::max(out.call_growth_kb, sample.call_growth_kb);
  }
  return out;
}

void report(const char* name, const Sample& ours, const char* other, const Sample& theirs) {
  std::printf(
      "%-5s %8.1f ms  peak %7ld KB (call +%ld KB) | %-7s %8.1f ms  peak %7ld KB | "
      "time %.2fx  memory %.2fx\n",
      name, ours.ms, ours.max_rss_kb, ours.call_growth_kb, other, theirs.ms, theirs.max_rss_kb,
      ours.ms / theirs.ms,
      static_cast<double>(ours.max_rss_kb) / static_cast<double>(theirs.max_rss_kb));
}

// Lines of 100 bytes up to `bytes`.
void write_text_file(const fs::path& file, std::size_t bytes) {
  std::ofstream out(file, std::ios::binary);
  std::string line(99, 'x');
  line += '\n';
  for (std::size_t written = 0; written < bytes; written += line.size()) out << line;
}

}  // namespace

int main() {
  const fs::path dir =
      fs::temp_directory_path() / ("quenlow_bench_tools_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const fs::path data = dir / "data";
  quenlow::db::init::init_db(data);

  const fs::path read_file = dir / "read.txt";
  write_text_file(read_file, 50'000'000);
  const fs::path small_file = dir / "small.txt";
  write_text_file(small_file, 1000);
  const Sample read_ours = best([&] {
    return run_tool(tools::kReadTool, {{"file_path", read_file.string()}},
                    {{"file_path", small_file.string()}}, data);
  });
  const Sample read_cat = best([&] { return run_program({"cat", read_file.string()}); });
  report("Read", read_ours, "cat", read_cat);

  const fs::path edit_file = dir / "edit.txt";
  const auto fresh_edit_file = [&] {
    write_text_file(edit_file, 10'000'000);
    std::ofstream(edit_file, std::ios::app) << "the unique needle\n";
  };
  const Sample edit_ours = best(
      [&] {
        return run_tool(tools::kEditTool,
                        {{"file_path", edit_file.string()},
                         {"old_string", "the unique needle"},
                         {"new_string", "the replaced needle"}},
                        {{"file_path", small_file.string()},
                         {"old_string", "x"},
                         {"new_string", "x"},
                         {"replace_all", true}},
                        data);
      },
      fresh_edit_file);
  const Sample edit_sed = best(
      [&] {
        return run_program(
            {"sed", "-i", "s/the unique needle/the replaced needle/", edit_file.string()});
      },
      fresh_edit_file);
  report("Edit", edit_ours, "sed -i", edit_sed);

  // The kept result, its copy into the answer and one 64 KiB read buffer.
  const bool read_bounded = read_ours.call_growth_kb * 1024 <= 2 * 65'536 + 64 * 1024 + 32 * 1024;
  std::printf("Read's call raised the peak by %ld KB (cap 50000 B + one 64 KiB buffer): %s\n",
              read_ours.call_growth_kb, read_bounded ? "within" : "OVER");
  fs::remove_all(dir);
  return read_bounded ? 0 : 1;
}
