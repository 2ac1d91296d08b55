// Indexing a generated tree of 10 000 files against the loopback account-server fake (which
// makes 1 024-dimension vectors from the texts): files per second of the first run, then runs
// with nothing changed, which must make no request and each end within 0.3 s (the first of them
// is what a user sees on the next start).
//
// bench_index_workspace [files] [dims]
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "db/connection.h"
#include "db/init/init_db.h"
#include "fakes/account_server.h"
#include "median.h"
#include "services/account/account_session.h"
#include "services/indexer/index_run.h"
#include "services/indexer/indexer_state.h"

namespace {

namespace fs = std::filesystem;
namespace indexer = quenlow::services::indexer;
using Clock = std::chrono::steady_clock;

constexpr int kUnchangedRuns = 7;
constexpr double kUnchangedGoalSeconds = 0.3;

double elapsed_s(const std::function<void()>& body) {
  const auto start = Clock::now();
  body();
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// 100 files per folder; sizes from a few hundred bytes to about 4 KB, like source files.
void make_tree(const fs::path& root, std::size_t files) {
  for (std::size_t i = 0; i < files; ++i) {
    const fs::path folder = root / ("pkg" + std::to_string(i / 100));
    // Files come in index order, so the first of each hundred creates the folder the other 99 use:
    // i = 200 makes pkg2, which holds unit200 to unit299.
    if (i % 100 == 0) fs::create_directories(folder);
    std::ofstream out(folder / ("unit" + std::to_string(i) + ".cpp"));
    out << "// unit " << i << "\n#include <string>\n\n";
    // Gives 10 to 99 lines per file, the same on each run of the program: i = 1 gives 17 lines, i
    // = 13 gives 10 + 91 % 90 = 11.
    for (std::size_t line = 0; line < 10 + (i * 7) % 90; ++line) {
      out << "int value_" << i << "_" << line << " = compute(" << line << ", \"token "
          << (i + line) % 13 << "\");\n";
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  // strtoul turns text that is not a number into 0, and with 0 files make_tree creates nothing,
  // not even the root folder.
  const std::size_t files = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 10'000;
  const std::size_t dims = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 1024;
  // The process id keeps benchmarks running at the same time out of each other's trees and
  // databases.
  const fs::path scratch =
      fs::temp_directory_path() / ("quenlow-index-bench-" + std::to_string(::getpid()));
  const fs::path root = scratch / "tree";
  make_tree(root, files);
  // Declared outside the block so that the server, pool and connection are destroyed before the
  // scratch folder is removed, while the result survives for the return.
  int status = 0;
  {
    quenlow::fakes::FakeServer server;
    quenlow::fakes::account::add_embeddings(server,
                                            quenlow::fakes::account::embeddings_answer(dims));
    auto session = std::make_shared<quenlow::services::account::AccountSession>();
    // Points the session at the loopback fake, whose request log is what the counts below are
    // taken from.
    session->set({server.base_url(), "t", "r", "u"});
    quenlow::db::Pool pool = quenlow::db::init::init_db(scratch / "data");
    std::size_t events = 0;
    // Discards the contents of events and only counts them; the indexer environment and the
    // account client share this emitter, so the total covers both.
    quenlow::records::EventEmitter emit = [&](std::string_view, std::string_view) { ++events; };
    const indexer::IndexEnvironment env{
        pool, quenlow::services::account::AccountClient(session, nullptr, emit), emit, {}};
    indexer::IndexerState state;

    // Holds the outcome of the latest run only, as each later call assigns over it; empty means
    // the run reported no error.
    std::optional<std::string> error;
    const double first =
        elapsed_s([&] { error = indexer::index_workspace(env, state, root.string()); });
    // A snapshot taken before the repeated runs, so that their own requests can be found by
    // subtraction.
    const std::size_t requests = server.requests().size();
    auto connection = pool.acquire();
    std::int64_t chunks = 0;
    {
      auto statement = connection->prepare("SELECT COUNT(*) FROM semantic_index");
      // COUNT(*) without grouping yields exactly one row even for an empty table, so the first row
      // can be read without a check.
      chunks = statement.next()->integer(0);
    }
    std::printf(
        "first run: %zu files, %lld chunks, %zu requests, %zu events in %.2f s: %.0f files/s"
        "%s%s\n",
        files, static_cast<long long>(chunks), requests, events, first, files / first,
        error ? ", error: " : "", error ? error->c_str() : "");

    std::vector<double> unchanged;
    // These runs reuse the same state, database and untouched tree as the first; a fresh database
    // would make them index everything again.
    for (int run = 0; run < kUnchangedRuns; ++run) {
      unchanged.push_back(
          elapsed_s([&] { error = indexer::index_workspace(env, state, root.string()); }));
      // The time is stored before this test, so the list has at least one entry even when the
      // first repeat fails, which max_element below relies on.
      if (error) break;
    }
    const std::size_t more = server.requests().size() - requests;
    std::printf("runs with nothing changed, %zu requests:", more);
    for (double seconds : unchanged) std::printf(" %.3f", seconds);
    std::printf(" s; median %.3f s, slowest %.3f s (goal: no request, each at most %.1f s)\n",
                quenlow::bench::median(unchanged),
                *std::max_element(unchanged.begin(), unchanged.end()), kUnchangedGoalSeconds);
    // Only an error or an extra request fails the program; the time goal is printed for the reader
    // to judge and does not affect the status.
    if (error || more != 0) status = 1;
  }
  fs::remove_all(scratch);
  return status;
}
