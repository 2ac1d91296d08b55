// The Grep tool against raw `rg --json` of the same query, and the Glob tool's `**/*.cpp`
// against `fdfind`, on a generated tree of 100 000 files (or the folder given as the first
// argument). Each figure is the best wall time of several rounds; the report gives the ratios
// ours / theirs. The other programs write into a pipe that this program drains, as the tools'
// children do (ripgrep answers faster when its output is /dev/null).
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
#include "support/process/program_search.h"
#include "support/process/run.h"

namespace {

namespace fs = std::filesystem;
namespace process = quenlow::process;
namespace tools = quenlow::services::tools;
using Clock = std::chrono::steady_clock;

constexpr int kRounds = 5;
constexpr int kTopFolders = 100;
constexpr int kSubFolders = 10;
constexpr int kFilesPerFolder = 100;

double best_ms(const std::function<void()>& body) {
  double best = 1e18;
  for (int round = 0; round < kRounds; ++round) {
    auto start = Clock::now();
    body();
    best = std::min(best, std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  return best;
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

// Runs `argv` with its output drained and dropped; exits when it cannot start.
void run_draining(const std::vector<std::string>& argv) {
  process::Command command;
  command.program = argv.front();
  command.args.assign(argv.begin() + 1, argv.end());
  process::Child child = process::Child::spawn(command);
  process::run(child, {}, [](process::Stream, std::string_view) {});
}

std::string ok_text(const tools::ToolResult& result) {
  if (!result.ok()) {
    std::fprintf(stderr, "tool failed: %s\n", result.text().c_str());
    std::exit(1);
  }
  return result.text();
}

void report(const char* what, double ours, double theirs, const char* target) {
  std::printf("%-48s ours %8.1f ms  theirs %8.1f ms  ratio %.2fx (target %s)\n", what, ours, theirs,
              ours / theirs, target);
}

}  // namespace

int main(int argc, char** argv) {
  fs::path scratch =
      fs::temp_directory_path() / ("quenlow-search-bench-" + std::to_string(::getpid()));
  fs::path root = argc > 1 ? fs::path(argv[1]) : scratch / "tree";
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
  fs::create_directories(scratch);
  quenlow::db::Pool pool = quenlow::db::init::init_db(scratch / "data");
  tools::ToolContext context{.pool = pool};
  context.workspace_dir = root;

  for (const char* pattern : {"quenlow_needle", "fn_"}) {
    nlohmann::json args = {{"pattern", pattern}, {"path", root.string()}};
    std::string text = ok_text(tools::grep_tool().execute(args, context));
    auto note = text.rfind("of ");
    std::printf("Grep %s: %s\n", pattern,
                note == std::string::npos ? "under 100 matches" : text.substr(note).c_str());
    double ours = best_ms([&] { ok_text(tools::grep_tool().execute(args, context)); });
    double theirs = best_ms([&] {
      run_draining({rg->string(), "--json", "--max-count", "100", "--no-heading", "--color",
                    "never", "--", pattern, root.string()});
    });
    report((std::string("Grep '") + pattern + "' vs rg --json").c_str(), ours, theirs, "<= 1.1x");
  }

  nlohmann::json glob_args = {{"pattern", "**/*.cpp"}, {"path", root.string()}};
  ok_text(tools::glob_tool().execute(glob_args, context));
  double glob_ms = best_ms([&] { ok_text(tools::glob_tool().execute(glob_args, context)); });
  double fd_all = best_ms([&] {
    run_draining({fd->string(), "-HI", "-g", "*.cpp", root.string()});
  });
  double fd_default = best_ms([&] { run_draining({fd->string(), "-g", "*.cpp", root.string()}); });
  double fd_one_thread = best_ms([&] {
    run_draining({fd->string(), "-HI", "-j1", "-g", "*.cpp", root.string()});
  });
  report("Glob **/*.cpp vs fdfind -HI -g *.cpp", glob_ms, fd_all, "<= 1.5x");
  report("Glob **/*.cpp vs fdfind -g *.cpp", glob_ms, fd_default, "<= 1.5x");
  report("Glob **/*.cpp vs fdfind -HI -j1 -g *.cpp", glob_ms, fd_one_thread, "-");

  std::error_code ignored;
  fs::remove_all(scratch, ignored);
  return 0;
}
