// Why the scan is fast: a vector is stored as its floats end to end, little-endian, without a
// header (the layout of vector_to_blob), so the bytes SQLite hands out for the column are
// already the float array on this machine. SQLite holds a row's value until its statement steps
// again, so each connection runs eight statements side by side, each on a block of ids of its
// own, and cosine_scores carries the eight current rows through their sums at once, reading
// each where SQLite holds it (nothing is copied here; SQLite itself copies a value out of its
// page as it steps). The scan selects only the id and the vector; the path and the text are
// read for the few rows that end up in the answer. A row fits one page of the database
// (db::kPageSize), so SQLite reads the vector where the page lies instead of gathering it from
// overflow pages. Pages come through read(), not a map of the file: SQLite drops a
// connection's map whenever another connection has written, and faulting a fresh map of the
// whole table in costs several times the copies. Big tables are scanned on several connections
// at once, each statement taking the next block of ids when it is done with one, so a thread the
// machine runs slower takes fewer blocks. What stays in memory is each connection's page cache,
// the eight statements' rows and the best top_k ids per connection.
#include "services/indexer/semantic_search.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <exception>
#include <optional>
#include <string>
#include <thread>

#include "db/error.h"
#include "services/indexer/cosine_kernel.h"

namespace quenlow::services::indexer {
namespace {

// Below this many ids one connection scans faster than several start.
constexpr std::int64_t kRowsPerWorker = 25'000;
constexpr std::size_t kMaxWorkers = 4;
// Blocks per scan: enough that the scans finish close together.
constexpr std::size_t kBlocksPerWorker = 64;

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

// The table's id span cut into equal blocks, handed out one at a time to whichever scan asks
// first, so a scan that gets less of the machine takes fewer blocks. The last block is open
// above, so rows stored since the span was read are seen too. Any thread.
class IdBlocks {
 public:
  IdBlocks(std::int64_t first, std::int64_t last, std::size_t count)
      : first_(first), last_(last), size_((last - first) / static_cast<std::int64_t>(count) + 1) {}

  std::optional<std::pair<std::int64_t, std::int64_t>> take() {
    const std::int64_t index = next_.fetch_add(1);
    if (index > (last_ - first_) / size_) return std::nullopt;
    const std::int64_t low = first_ + index * size_;
    const std::int64_t high = last_ - low < size_ ? INT64_MAX : low + size_ - 1;
    return std::pair{low, high};
  }

 private:
  std::int64_t first_;
  std::int64_t last_;
  std::int64_t size_;
  std::atomic<std::int64_t> next_ = 0;
};

// One text per lane, so each lane's statement is prepared once per connection and kept.
const std::array<std::string, kScoreLanes> kScanRows = [] {
  std::array<std::string, kScoreLanes> texts;
  for (std::size_t lane = 0; lane < kScoreLanes; ++lane) {
    texts[lane] = "SELECT id, vector FROM semantic_index WHERE id >= $1 AND id <= $2 /* lane " +
                  std::to_string(lane) + " */";
  }
  return texts;
}();

// Scores the rows of the blocks it takes on one connection: eight statements side by side, each
// walking a block of its own, so that the eight rows scored together are read where SQLite holds
// them (a row stays in place until its own statement steps again).
class BlockScan {
 public:
  BlockScan(std::span<const float> query, std::size_t top_k)
      : query_(query), query_norm_(squared_norm(query)), top_(top_k) {}

  // Scans blocks taken from `blocks` until none is left.
  void run(const db::Pool& pool, IdBlocks& blocks) {
    db::Lease lease = pool.acquire();
    std::array<Lane, kScoreLanes> lanes;
    for (std::size_t l = 0; l < kScoreLanes; ++l) {
      lanes[l].sql = kScanRows[l];
      advance(*lease, blocks, lanes[l]);
    }
    while (true) {
      // A lane whose blocks ran out scores another lane's row again; that score is dropped.
      const Lane* live = nullptr;
      for (const Lane& lane : lanes) {
        if (lane.statement) live = &lane;
      }
      if (live == nullptr) return;
      ScoreRows rows;
      for (std::size_t l = 0; l < kScoreLanes; ++l) {
        rows[l] = lanes[l].statement ? lanes[l].row : live->row;
      }
      float scores[kScoreLanes];
      cosine_scores(query_, query_norm_, rows, scores);
      for (std::size_t l = 0; l < kScoreLanes; ++l) {
        if (!lanes[l].statement) continue;
        top_.offer({scores[l], lanes[l].id});
        advance(*lease, blocks, lanes[l]);
      }
    }
  }

  std::vector<Candidate>& kept() { return top_.kept(); }

 private:
  // One of the eight statements and the row it stands on.
  struct Lane {
    std::string_view sql;
    std::optional<db::Statement> statement;  // none once no block is left
    const void* row = nullptr;  // the row's floats, where SQLite holds them (or in `swapped`)
    std::int64_t id = 0;
    std::vector<float> swapped;  // a big-endian machine's copy of the row in its own order
  };

  // Moves `lane` to its next row of the query's length, in its block or the next one it takes;
  // the rows passed on the way are offered as they are: another length scores 0, a length that
  // is not whole floats is left out. No row left: the lane's statement is dropped.
  void advance(db::Connection& connection, IdBlocks& blocks, Lane& lane) {
    const std::size_t bytes_wanted = query_.size() * sizeof(float);
    while (true) {
      if (lane.statement) {
        while (const db::Row* row = lane.statement->next()) {
          const std::int64_t id = row->integer(0);
          const std::string_view bytes = row->bytes(1);
          if (bytes.size() % sizeof(float) != 0) continue;
          if (bytes.size() != bytes_wanted || bytes_wanted == 0) {
            top_.offer({0.0f, id});
            continue;
          }
          lane.id = id;
          lane.row = in_machine_order(bytes, lane.swapped);
          return;
        }
        lane.statement.reset();
      }
      const auto block = blocks.take();
      if (!block) return;
      lane.statement.emplace(connection.prepare(lane.sql));
      lane.statement->bind_all(block->first, block->second);
    }
  }

  // The stored little-endian floats as this machine reads them: in place, or on a big-endian
  // machine swapped into `copy`.
  static const void* in_machine_order(std::string_view bytes, std::vector<float>& copy) {
    if constexpr (std::endian::native == std::endian::big) {
      copy.resize(bytes.size() / sizeof(float));
      std::memcpy(copy.data(), bytes.data(), bytes.size());
      for (float& value : copy) {
        value = std::bit_cast<float>(__builtin_bswap32(std::bit_cast<std::uint32_t>(value)));
      }
      return copy.data();
    } else {
      return bytes.data();
    }
  }

  std::span<const float> query_;
  float query_norm_;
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
  const std::size_t workers = worker_count(pool, bounds->second - bounds->first + 1);
  IdBlocks blocks(bounds->first, bounds->second, workers * kBlocksPerWorker);
  std::vector<BlockScan> scans(workers, BlockScan(query, top_k));
  std::vector<std::exception_ptr> failures(workers);
  const auto run_scan = [&](std::size_t w) {
    try {
      scans[w].run(pool, blocks);
    } catch (...) {
      failures[w] = std::current_exception();
    }
  };
  {
    std::vector<std::jthread> threads;
    for (std::size_t w = 1; w < workers; ++w) threads.emplace_back(run_scan, w);
    run_scan(0);  // the calling thread takes blocks too
  }
  for (const std::exception_ptr& failure : failures) {
    if (failure) std::rethrow_exception(failure);
  }
  std::vector<Candidate> all;
  for (BlockScan& scan : scans) all.insert(all.end(), scan.kept().begin(), scan.kept().end());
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
    statement.bind_all(candidate.id);
    // A row an index run removed since the scan is passed over.
    if (const db::Row* row = statement.next()) {
      hits.push_back({std::string(row->bytes(0)), std::string(row->bytes(1)), candidate.score});
    }
  }
  return hits;
}

}  // namespace quenlow::services::indexer
