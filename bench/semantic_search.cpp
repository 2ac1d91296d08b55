// SearchCodebase's scan over 200 000 chunks × 1 024 dimensions stored in SQLite, against the
// memory-bandwidth bound of reading those vectors once: a plain sequential read of the same
// bytes from memory split over as many threads as the scan may use (and, for comparison, on one
// thread), measured in the same run, taking turns with the scan and with the scan right after a
// write to the database, as a chat's messages make between two calls (SQLite then drops each
// connection's cached pages); each scan's time against the read it took turns with, A B A B,
// and the median of those ratios (goal: at most 2x). Also
// the whole tool call (the query embedded by the loopback fake, then the scan and the answer),
// and the memory the query adds: the peak of anonymous memory while it runs, and the peak
// resident size.
//
// bench_semantic_search [rows] [dims]   (the database is built in a temp folder and removed)
#include "services/indexer/semantic_search.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "db/connection.h"
#include "db/init/init_db.h"
#include "db/queries.h"
#include "fakes/account_server.h"
#include "services/account/account_session.h"
#include "services/indexer/indexer_state.h"
#include "services/indexer/semantic_text.h"
#include "services/tools/tool_context.h"
#include "services/tools/tool_objects.h"

namespace {

namespace fs = std::filesystem;
namespace indexer = quenlow::services::indexer;
using Clock = std::chrono::steady_clock;

constexpr int kRounds = 7;

double elapsed_ms(const std::function<void()>& body) {
  const auto start = Clock::now();
  body();
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

long status_kib(const char* key) {
  std::ifstream status("/proc/self/status");
  const std::string prefix = std::string(key) + ":";
  for (std::string line; std::getline(status, line);) {
    if (line.rfind(prefix, 0) == 0) return std::strtol(line.c_str() + prefix.size(), nullptr, 10);
  }
  return -1;
}

// A chunk's text: about 1 000 characters of code-like words.
std::string chunk_text(std::mt19937& random) {
  static const char* words[] = {
      "auto",  "return", "token", "refresh", "pool", "index", "const", "std::string", "if", "for",
      "value", "vector", "::",    "(",       ")",    "{",     "}",     ";",           "\n"};
  std::string text;
  std::uniform_int_distribution<std::size_t> pick(0, std::size(words) - 1);
  while (text.size() < 1000) text += std::string(words[pick(random)]) + " ";
  return text;
}

void fill(const quenlow::db::Pool& pool, std::size_t rows, std::size_t dims) {
  std::mt19937 random(11);
  std::normal_distribution<float> normal;
  std::vector<float> vector(dims);
  auto lease = pool.acquire();
  for (std::size_t done = 0; done < rows;) {
    quenlow::db::Transaction transaction(*lease);
    for (std::size_t i = 0; i < 10'000 && done < rows; ++i, ++done) {
      for (float& value : vector) value = normal(random);
      quenlow::db::queries::insert_semantic_chunk(
          *lease, "/home/user/project/src/module" + std::to_string(done / 40) + "/file.cpp",
          static_cast<std::int64_t>(done % 40), chunk_text(random), indexer::vector_to_blob(vector),
          "1700000000");
    }
    transaction.commit();
  }
  lease->execute("PRAGMA wal_checkpoint(TRUNCATE)");
}

// The time of reading `data` once from memory, eight bytes at a time, as plain loops over
// `threads` equal slices side by side.
double read_once_ms(const std::vector<std::uint64_t>& data, std::size_t threads) {
  std::vector<std::uint64_t> sums(threads);
  const double ms = elapsed_ms([&] {
    std::vector<std::jthread> readers;
    const std::size_t slice = data.size() / threads / 4 * 4;
    for (std::size_t t = 0; t < threads; ++t) {
      readers.emplace_back([&, t] {
        const std::uint64_t* from = data.data() + t * slice;
        std::uint64_t a = 0, b = 0, c = 0, d = 0;
        for (std::size_t i = 0; i < slice; i += 4) {
          a += from[i];
          b ^= from[i + 1];
          c += from[i + 2];
          d ^= from[i + 3];
        }
        sums[t] = a + b + c + d;
      });
    }
  });
  if (std::find(sums.begin(), sums.end(), 42U) != sums.end()) std::printf(" ");
  return ms;
}

// Best and median of a list of times.
struct Times {
  std::vector<double> all;
  double best() {
    std::sort(all.begin(), all.end());
    return all.front();
  }
  double median() {
    std::sort(all.begin(), all.end());
    return all[all.size() / 2];
  }
};

// The CPU time of every thread of the process so far.
double cpu_ms() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  const auto ms = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_usec) / 1e3;
  };
  return ms(usage.ru_utime) + ms(usage.ru_stime);
}

// The wall and CPU times of repeated calls: on a shared machine the CPU time shows what the
// work costs when other programs hold the cores.
struct Costs {
  Times wall;
  Times cpu;
  void add(const std::function<void()>& body) {
    const double cpu_before = cpu_ms();
    wall.all.push_back(elapsed_ms(body));
    cpu.all.push_back(cpu_ms() - cpu_before);
  }
};

}  // namespace

int main(int argc, char** argv) {
  const std::size_t rows = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 200'000;
  const std::size_t dims = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 1024;
  const fs::path scratch =
      fs::temp_directory_path() / ("quenlow-semantic-bench-" + std::to_string(::getpid()));
  fs::create_directories(scratch);
  int status = 0;
  {
    quenlow::db::Pool pool = quenlow::db::init::init_db(scratch / "data");
    const double fill_ms = elapsed_ms([&] { fill(pool, rows, dims); });
    const std::int64_t page_size = [&] {
      auto statement = pool.acquire()->prepare("PRAGMA page_size");
      return statement.next()->integer(0);
    }();
    std::printf(
        "%zu chunks × %zu dimensions stored in %.1f s (database %.0f MB, pages of %lld "
        "bytes)\n",
        rows, dims, fill_ms / 1000, static_cast<double>(fs::file_size(pool.file())) / 1e6,
        static_cast<long long>(page_size));

    // The bounds and the scan take turns, so that the machine's load weighs on all alike.
    const std::size_t vector_bytes = rows * dims * sizeof(float);
    std::vector<std::uint64_t> data(vector_bytes / sizeof(std::uint64_t));
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = i * 0x9E3779B97F4A7C15ULL;
    const std::size_t threads = std::min<std::size_t>(4, std::thread::hardware_concurrency());
    std::mt19937 random(5);
    std::normal_distribution<float> normal;
    std::vector<float> query(dims);
    for (float& value : query) value = normal(random);
    pool.acquire()->execute("CREATE TABLE bench_writes (n INTEGER)");
    Times sequential;
    Costs parallel, scan, after_write;
    std::size_t hits = 0;
    for (int round = 0; round < kRounds; ++round) {
      sequential.all.push_back(read_once_ms(data, 1));
      parallel.add([&] { read_once_ms(data, threads); });
      scan.add([&] { hits = indexer::search_semantic_index(pool, query, 20).size(); });
    }
    for (int round = 0; round < kRounds; ++round) {
      parallel.add([&] { read_once_ms(data, threads); });
      pool.acquire()->execute("INSERT INTO bench_writes VALUES (1)");
      after_write.add([&] { indexer::search_semantic_index(pool, query, 20); });
    }
    // Each scan against the read it took turns with, A B A B: the median of those ratios.
    const auto pair_median = [&](const Costs& costs, std::size_t first_read) {
      std::vector<double> ratios;
      for (std::size_t i = 0; i < costs.wall.all.size(); ++i) {
        ratios.push_back(costs.wall.all[i] / parallel.wall.all[first_read + i]);
      }
      std::sort(ratios.begin(), ratios.end());
      return ratios[ratios.size() / 2];
    };
    const double scan_pairs = pair_median(scan, 0);
    const double after_write_pairs = pair_median(after_write, kRounds);
    const double mb = static_cast<double>(vector_bytes) / 1e6;
    std::printf("bound: sequential read of %.0f MB from memory   best %8.1f ms (%.1f GB/s)\n", mb,
                sequential.best(), mb / sequential.best());
    std::printf(
        "       the same read on %zu threads             best %8.1f ms (%.1f GB/s), CPU best "
        "%.1f ms\n",
        threads, parallel.wall.best(), mb / parallel.wall.best(), parallel.cpu.best());
    const auto report = [&](const char* name, Costs& costs, double pairs) {
      std::printf(
          "%s: best %8.1f ms, median %8.1f ms; to the %zu-thread read %.2fx (best), median of "
          "the pairs %.2fx (goal <= 2x); CPU best %.1f ms, %.2fx the read's\n",
          name, costs.wall.best(), costs.wall.median(), threads,
          costs.wall.best() / parallel.wall.best(), pairs, costs.cpu.best(),
          costs.cpu.best() / parallel.cpu.best());
    };
    std::printf("scan: %zu hits\n", hits);
    report("scan", scan, scan_pairs);
    report("scan after a write", after_write, after_write_pairs);

    // Memory the query adds.
    std::ofstream("/proc/self/clear_refs") << "5";
    const long anon_before = status_kib("RssAnon");
    const long rss_before = status_kib("VmRSS");
    std::atomic<bool> running = true;
    std::atomic<long> anon_peak = anon_before;
    std::thread sampler([&] {
      while (running) {
        anon_peak = std::max(anon_peak.load(), status_kib("RssAnon"));
        std::this_thread::sleep_for(std::chrono::microseconds(500));
      }
    });
    indexer::search_semantic_index(pool, query, 20);
    running = false;
    sampler.join();
    std::printf("memory: anonymous +%ld KiB at its peak during the query; resident peak +%ld KiB\n",
                anon_peak - anon_before, status_kib("VmHWM") - rss_before);

    // The whole tool call: the query embedded by the fake, then the scan and the answer.
    quenlow::fakes::FakeServer server;
    quenlow::fakes::account::add_embeddings(server,
                                            quenlow::fakes::account::embeddings_answer(dims));
    auto session = std::make_shared<quenlow::services::account::AccountSession>();
    session->set({server.base_url(), "t", "r", "u"});
    quenlow::services::tools::ToolContext context{.pool = pool};
    context.server_auth = session;
    context.indexer = std::make_shared<indexer::IndexerState>();
    const nlohmann::json args{{"query", "how token refresh works"}, {"top_k", 5}};
    double best_tool = 1e18;
    for (int round = 0; round < kRounds; ++round) {
      best_tool =
          std::min(best_tool, elapsed_ms([&] {
                     if (!quenlow::services::tools::kSearchCodebaseTool.execute(args, context).ok())
                       status = 1;
                   }));
    }
    std::printf("SearchCodebase call (embedding, scan, answer): best %8.1f ms\n", best_tool);
  }
  fs::remove_all(scratch);
  return status;
}
