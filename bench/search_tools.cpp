// The Grep tool against raw `rg --json` of the same query, and the Glob tool's `**/*.cpp`
// against `fdfind`, on a generated tree of 100 000 files (or the folder given as the first
// argument). The two sides take turns, A B A B, so that the load of a shared machine falls on
// both; the report gives each side's best wall time, their ratio ours / theirs and the median of
// the pairs' ratios. The
// other programs write into a pipe that this program drains, as the tools' children do (ripgrep
// answers faster when its output is /dev/null).
#include <fcntl.h>
#include <sys/resource.h>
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
#include "median.h"
#include "services/tools/tool_context.h"
#include "services/tools/tool_objects.h"
#include "support/process/program_search.h"
#include "support/process/run.h"

namespace {

namespace fs = std::filesystem;
namespace process = quenlow::process;
namespace tools = quenlow::services::tools;
using Clock = std::chrono::steady_clock;

constexpr int kRounds = 15;
constexpr int kTopFolders = 100;
constexpr int kSubFolders = 10;
constexpr int kFilesPerFolder = 100;

double elapsed_ms(const std::function<void()>& body) {
  auto start = Clock::now();
  body();
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// This process's CPU so far (its own threads; not its children's).
double own_cpu_ms() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
         (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

// The times of `ours` and `theirs`, run in turns: each side's best, the median of the rounds'
// ratios (A B A B pairs), and the median CPU this process spent on each side (for Grep: reading
// ripgrep's output into the answer, against only draining it).
struct Paired {
  double ours;
  double theirs;
  double median_ratio;
  double ours_cpu;
  double theirs_cpu;
};

Paired paired_ms(const std::function<void()>& ours, const std::function<void()>& theirs) {
  Paired paired{1e18, 1e18, 0, 0, 0};
  std::vector<double> ratios;
  std::vector<double> ours_cpu;
  std::vector<double> theirs_cpu;
  for (int round = 0; round < kRounds; ++round) {
    const double cpu_before = own_cpu_ms();
    const double ours_ms = elapsed_ms(ours);
    const double cpu_between = own_cpu_ms();
    const double theirs_ms = elapsed_ms(theirs);
    theirs_cpu.push_back(own_cpu_ms() - cpu_between);
    ours_cpu.push_back(cpu_between - cpu_before);
    paired.ours = std::min(paired.ours, ours_ms);
    paired.theirs = std::min(paired.theirs, theirs_ms);
    ratios.push_back(ours_ms / theirs_ms);
  }
  paired.median_ratio = quenlow::bench::median(ratios);
  paired.ours_cpu = quenlow::bench::median(ours_cpu);
  paired.theirs_cpu = quenlow::bench::median(theirs_cpu);
  return paired;
}

// 100 folders of 10 folders of 100 files; one file in a hundred names the needle, every ".rs"
// file holds "fn_" lines.
void make_tree(const fs::path& root) {
  const char* extensions[] = {"cpp", "h", "txt", "md", "rs"};
  unsigned counter = 0;
  for (int top = 0; top < kTopFolders; ++top) {
    for (int sub = 0; sub < kSubFolders; ++sub) {
      fs::path folder = root / ("mod" + std::to_string(top)) / ("part" + std::to_string(sub));
      fs::create_directories(folder);
      for (int file = 0; file < kFilesPerFolder; ++file, ++counter) {
        const char* extension = extensions[counter % 5];
        std::ofstream out(folder / ("f" + std::to_string(file) + "." + extension));
        out << "// file " << counter << "\nint value_" << counter << " = " << counter * 7 << ";\n";
        if (counter % 100 == 0) out << "auto quenlow_needle = " << counter << ";\n";
        if (counter % 5 == 4) out << "fn_a();\nfn_b();\n";
        out << "return 0;\n";
      }
    }
  }
}

// Runs `argv` with its output drained and dropped, or written into `into` when one is given.
void run_draining(const std::vector<std::string>& argv, const fs::path* into = nullptr) {
  process::Command command;
  command.program = argv.front();
  command.args.assign(argv.begin() + 1, argv.end());
  int fd = -1;
  if (into) {
    fd = ::open(into->c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    command.stdout_mode = process::Stdio::from_fd(fd);
  }
  process::Child child = process::Child::spawn(command);
  if (fd >= 0) ::close(fd);
  process::run(child, {}, [](process::Stream, std::string_view) {});
}

std::string ok_text(const tools::ToolResult& result) {
  if (!result.ok()) {
    std::fprintf(stderr, "tool failed: %s\n", result.text().c_str());
    std::exit(1);
  }
  return result.text();
}

void report(const char* what, const Paired& paired, const char* target) {
  std::printf(
      "%-48s ours %8.1f ms  theirs %8.1f ms  best %.2fx, median of pairs %.2fx (target %s); "
      "this process's CPU %.1f ms against %.1f ms\n",
      what, paired.ours, paired.theirs, paired.ours / paired.theirs, paired.median_ratio, target,
      paired.ours_cpu, paired.theirs_cpu);
}

}  // namespace

int main(int argc, char** argv) {
  fs::path scratch =
      fs::temp_directory_path() / ("quenlow-search-bench-" + std::to_string(::getpid()));
  fs::path root = argc > 1 ? fs::path(argv[1]) : scratch / "tree";
  fs::create_directories(scratch);
  if (argc <= 1) {
    auto start = Clock::now();
    make_tree(root);
    std::printf("tree of %d files made in %.1f s\n", kTopFolders * kSubFolders * kFilesPerFolder,
                std::chrono::duration<double>(Clock::now() - start).count());
  }
  auto rg = process::find_program("rg");
  auto fd = process::find_program("fdfind");
  if (!rg || !fd) {
    std::fprintf(stderr, "needs rg and fdfind on PATH (scripts/setup installs both)\n");
    return 1;
  }
  quenlow::db::Pool pool = quenlow::db::init::init_db(scratch / "data");
  tools::ToolContext context{.pool = pool};
  context.workspace_dir = root;

  // A rare needle, 40 000 matches, and every line of the tree once (341 000 matches).
  for (const char* pattern : {"quenlow_needle", "fn_", "^."}) {
    nlohmann::json args = {{"pattern", pattern}, {"path", root.string()}};
    std::string text = ok_text(tools::kGrepTool.execute(args, context));
    auto note = text.rfind("of ");
    std::printf("Grep %s: %s\n", pattern,
                note == std::string::npos ? "under 100 matches" : text.substr(note).c_str());
    std::vector<std::string> rg_argv = {rg->string(),   "--json",     "--max-count", "100",
                                        "--no-heading", "--color",    "never",       "--",
                                        pattern,        root.string()};
    auto grep = [&] { ok_text(tools::kGrepTool.execute(args, context)); };
    fs::path out_file = scratch / "rg.json";
    report((std::string("Grep '") + pattern + "' vs rg --json | drain").c_str(),
           paired_ms(grep, [&] { run_draining(rg_argv); }), "<= 1.1x");
    report((std::string("Grep '") + pattern + "' vs rg --json > file").c_str(),
           paired_ms(grep, [&] { run_draining(rg_argv, &out_file); }), "<= 1.1x");
  }

  nlohmann::json glob_args = {{"pattern", "**/*.cpp"}, {"path", root.string()}};
  ok_text(tools::kGlobTool.execute(glob_args, context));
  auto glob = [&] { ok_text(tools::kGlobTool.execute(glob_args, context)); };
  report("Glob **/*.cpp vs fdfind -HI -g *.cpp",
         paired_ms(glob,
                   [&] {
                     run_draining({fd->string(), "-HI", "-g", "*.cpp", root.string()});
                   }),
         "<= 1.5x");
  report("Glob **/*.cpp vs fdfind -g *.cpp",
         paired_ms(glob,
                   [&] {
                     run_draining({fd->string(), "-g", "*.cpp", root.string()});
                   }),
         "<= 1.5x");
  report("Glob **/*.cpp vs fdfind -HI -j1 -g *.cpp",
         paired_ms(glob,
                   [&] {
                     run_draining({fd->string(), "-HI", "-j1", "-g", "*.cpp", root.string()});
                   }),
         "-");

  std::error_code ignored;
  fs::remove_all(scratch, ignored);
  return 0;
}
