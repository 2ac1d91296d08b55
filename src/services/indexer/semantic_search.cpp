// Why the scan is fast: a vector is stored as its floats end to end, little-endian, without a
// header (the layout of vector_to_blob), so the bytes SQLite hands out for the column are
// already the float array on this machine. Each row's bytes are read in place and copied once
// into an eight-row buffer that stays in the first-level cache, where cosine_scores carries the
// eight rows through their sums side by side. The scan selects only the id and the vector; the
// path and the text are read for the few rows that end up in the answer. The connections map
// the database file into memory (mmap_size), so SQLite copies no page through read(), and big
// tables are split into id ranges scanned on several connections at once. What stays in memory
// is the buffer and the best top_k ids per range.
#include "services/indexer/semantic_search.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <exception>
#include <optional>
#include <thread>

#include "db/error.h"
#include "services/indexer/cosine_kernel.h"

namespace quenlow::services::indexer {
namespace {

// SQLite's own ceiling for a mapped database.
constexpr std::string_view kMapDatabase = "PRAGMA mmap_size=2147418112";
// Below this many ids one connection scans faster than several start.
constexpr std::int64_t kRowsPerWorker = 25'000;
constexpr std::size_t kMaxWorkers = 4;

struct Candidate {
  float score = 0.0f;
  std::int64_t id = 0;  // the table's order: a full scan returns rows by ascending id
};

// Whether `a` ranks before `b`: higher score first, NaN last, then the table's order.
bool ranks_before(const Candidate& a, const Candidate& b) {
  const bool a_nan = std::isnan(a.score);
  const bool b_nan = std::isnan(b.score);
  if (a_nan != b_nan) return b_nan;
  if (!a_nan && a.score != b.score) return a.score > b.score;
  return a.id < b.id;
}

// The best `capacity` candidates offered so far; the worst kept one on top of a heap.
class TopCandidates {
 public:
  explicit TopCandidates(std::size_t capacity) : capacity_(capacity) { kept_.reserve(capacity); }

  void offer(Candidate candidate) {
    if (kept_.size() < capacity_) {
      kept_.push_back(candidate);
      std::push_heap(kept_.begin(), kept_.end(), ranks_before);
    } else if (ranks_before(candidate, kept_.front())) {
      std::pop_heap(kept_.begin(), kept_.end(), ranks_before);
      kept_.back() = candidate;
      std::push_heap(kept_.begin(), kept_.end(), ranks_before);
    }
  }

  std::vector<Candidate>& kept() { return kept_; }

 private:
  std::size_t capacity_;
  std::vector<Candidate> kept_;
};

// Scores the rows of one id range (none: the whole table) on one connection.
class RangeScan {
 public:
  RangeScan(std::span<const float> query, std::size_t top_k)
      : query_(query),
        query_norm_(squared_norm(query)),
        buffer_(kScoreLanes * query.size(), 0.0f),
        top_(top_k) {}

  void run(const db::Pool& pool, std::optional<std::pair<std::int64_t, std::int64_t>> range) {
    db::Lease lease = pool.acquire();
    lease->prepare(kMapDatabase).run();
    db::Statement statement =
        range ? lease->prepare("SELECT id, vector FROM semantic_index WHERE id >= $1 AND id <= $2")
              : lease->prepare("SELECT id, vector FROM semantic_index");
    if (range) statement.bind("$1", range->first).bind("$2", range->second);
    const std::size_t bytes_wanted = query_.size() * sizeof(float);
    while (const db::Row* row = statement.next()) {
      const std::int64_t id = row->integer(0);
      const std::string_view bytes = row->bytes(1);
      if (bytes.size() % sizeof(float) != 0) continue;
      if (bytes.size() != bytes_wanted || bytes_wanted == 0) {
        top_.offer({0.0f, id});
        continue;
      }
      copy_row(bytes, buffer_.data() + filled_ * query_.size());
      ids_[filled_++] = id;
      if (filled_ == kScoreLanes) flush();
    }
    flush();
  }

  std::vector<Candidate>& kept() { return top_.kept(); }

 private:
  static void copy_row(std::string_view bytes, float* to) {
    std::memcpy(to, bytes.data(), bytes.size());
    if constexpr (std::endian::native == std::endian::big) {
      const std::size_t count = bytes.size() / sizeof(float);
      for (std::size_t i = 0; i < count; ++i) {
        to[i] = std::bit_cast<float>(__builtin_bswap32(std::bit_cast<std::uint32_t>(to[i])));
      }
    }
  }

  void flush() {
    if (filled_ == 0) return;
    float scores[kScoreLanes];
    cosine_scores(query_, query_norm_, buffer_.data(), scores);
    for (std::size_t lane = 0; lane < filled_; ++lane) top_.offer({scores[lane], ids_[lane]});
    filled_ = 0;
  }

  std::span<const float> query_;
  float query_norm_;
  std::vector<float> buffer_;  // kScoreLanes rows of query_.size() floats
  std::int64_t ids_[kScoreLanes] = {};
  std::size_t filled_ = 0;
  TopCandidates top_;
};

std::optional<std::pair<std::int64_t, std::int64_t>> id_bounds(const db::Pool& pool) {
  db::Lease lease = pool.acquire();
  db::Statement statement = lease->prepare("SELECT min(id), max(id) FROM semantic_index");
  const db::Row* row = statement.next();
  if (row == nullptr || row->storage_class(0) == db::StorageClass::kNull) return std::nullopt;
  return std::pair{row->integer(0), row->integer(1)};
}

std::size_t worker_count(const db::Pool& pool, std::int64_t span) {
  const std::size_t hardware = std::max(1U, std::thread::hardware_concurrency());
  // One connection stays free for the rest of the program.
  const std::size_t connections = pool.max_connections() > 1 ? pool.max_connections() - 1 : 1;
  const auto by_rows = static_cast<std::size_t>(std::max<std::int64_t>(1, span / kRowsPerWorker));
  return std::min({kMaxWorkers, hardware, connections, by_rows});
}

std::vector<Candidate> best_candidates(const db::Pool& pool, std::span<const float> query,
                                       std::size_t top_k) {
  const auto bounds = id_bounds(pool);
  if (!bounds) return {};
  const std::int64_t span = bounds->second - bounds->first + 1;
  const std::size_t workers = worker_count(pool, span);
  std::vector<RangeScan> scans(workers, RangeScan(query, top_k));
  if (workers == 1) {
    scans[0].run(pool, std::nullopt);
  } else {
    std::vector<std::exception_ptr> failures(workers);
    {
      std::vector<std::jthread> threads;
      const std::int64_t step =
          (span + static_cast<std::int64_t>(workers) - 1) / static_cast<std::int64_t>(workers);
      for (std::size_t w = 0; w < workers; ++w) {
        const std::int64_t low = bounds->first + static_cast<std::int64_t>(w) * step;
        // The last range is open above, so rows stored since the bounds were read are seen too.
        const std::int64_t high = w + 1 == workers ? INT64_MAX : low + step - 1;
        threads.emplace_back([&, w, low, high] {
          try {
            scans[w].run(pool, std::pair{low, high});
          } catch (...) {
            failures[w] = std::current_exception();
          }
        });
      }
    }
    for (const std::exception_ptr& failure : failures) {
      if (failure) std::rethrow_exception(failure);
    }
  }
  std::vector<Candidate> all;
  for (RangeScan& scan : scans) all.insert(all.end(), scan.kept().begin(), scan.kept().end());
  std::sort(all.begin(), all.end(), ranks_before);
  if (all.size() > top_k) all.resize(top_k);
  return all;
}

}  // namespace

std::vector<SemanticHit> search_semantic_index(const db::Pool& pool, std::span<const float> query,
                                               std::size_t top_k) {
  if (top_k == 0) return {};
  const std::vector<Candidate> best = best_candidates(pool, query, top_k);
  std::vector<SemanticHit> hits;
  hits.reserve(best.size());
  db::Lease lease = pool.acquire();
  for (const Candidate& candidate : best) {
    db::Statement statement =
        lease->prepare("SELECT file_path, content FROM semantic_index WHERE id = $1");
    statement.bind("$1", candidate.id);
    // A row an index run removed since the scan is passed over.
    if (const db::Row* row = statement.next()) {
      hits.push_back({std::string(row->bytes(0)), std::string(row->bytes(1)), candidate.score});
    }
  }
  return hits;
}

}  // namespace quenlow::services::indexer
