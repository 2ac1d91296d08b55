// Ranking the stored chunks against a temp database.
#include "services/indexer/semantic_search.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <random>

#include "db/connection.h"
#include "db/init/init_db.h"
#include "db/queries.h"
#include "db/test_support.h"
#include "services/indexer/cosine_kernel.h"
#include "services/indexer/semantic_text.h"

namespace quenlow::services::indexer {
namespace {

// gtest builds a new fixture object for each test, so each one starts from its own folder and
// database and no rows carry over.
class SemanticSearchTest : public ::testing::Test {
 protected:
  void add(const std::string& path, const std::vector<float>& vector, std::string content = "c") {
    db::queries::insert_semantic_chunk(pool_, path, 0, content, vector_to_blob(vector), "1");
  }
  void add_blob(const std::string& path, std::vector<std::uint8_t> blob) {
    db::queries::insert_semantic_chunk(pool_, path, 0, "c", blob, "1");
  }
  // "path score" per hit, the score with two decimals.
  std::vector<std::string> ranked(const std::vector<float>& query, std::size_t top_k) {
    std::vector<std::string> out;
    for (const SemanticHit& hit : search_semantic_index(pool_, query, top_k)) {
      char score[32];
      std::snprintf(score, sizeof score, "%.2f", static_cast<double>(hit.score));
      // NaN is spelled out by hand because printf may print it with a sign, as "-nan", depending
      // on the platform and the bits.
      out.push_back(hit.file_path + " " + (std::isnan(hit.score) ? "nan" : score));
    }
    return out;
  }

  // Must stay above pool_, whose initializer reads dir_.path(). Members are destroyed in reverse
  // order, so the pool also goes before its folder does.
  db::testing::TempDir dir_;
  db::Pool pool_ = db::init::init_db(dir_.path());
};

TEST_F(SemanticSearchTest, HighestScoreFirstAndEqualScoresInTableOrder) {
  add("low", {0.0f, 1.0f});
  add("tie-1", {1.0f, 1.0f});
  add("best", {2.0f, 0.0f});
  add("tie-2", {1.0f, 1.0f});
  add("opposite", {-1.0f, 0.0f});
  // Against {1, 0} the score is the first component over the vector's length: {2, 0} gives 2/2 =
  // 1, {1, 1} gives 1/1.41 = 0.71.
  EXPECT_EQ(ranked({1.0f, 0.0f}, 5),
            (std::vector<std::string>{"best 1.00", "tie-1 0.71", "tie-2 0.71", "low 0.00",
                                      "opposite -1.00"}));
  EXPECT_EQ(ranked({1.0f, 0.0f}, 2), (std::vector<std::string>{"best 1.00", "tie-1 0.71"}));
}

TEST_F(SemanticSearchTest, UndecodableRowsAreLeftOutAndOtherLengthsScoreZero) {
  add_blob("six-bytes", std::vector<std::uint8_t>(6, 0));
  // Twelve bytes decode to three floats, so the row stays in the result. Its first two components
  // equal the query, and a comparison over the shorter length would give 1.00 instead of 0.
  add("longer", {1.0f, 0.0f, 0.0f});
  add("empty", {});
  add("match", {1.0f, 0.0f});
  EXPECT_EQ(ranked({1.0f, 0.0f}, 5),
            (std::vector<std::string>{"match 1.00", "longer 0.00", "empty 0.00"}));
}

TEST_F(SemanticSearchTest, OnlyAnUndecodableRowGivesNoHit) {
  add_blob("six-bytes", std::vector<std::uint8_t>(6, 0));
  EXPECT_TRUE(ranked({1.0f}, 5).empty());
}

// Row "a" differs in length from the query while "b" has the same length, zero; there the zero
// norms must give 0 and not 0/0.
TEST_F(SemanticSearchTest, AnEmptyQueryScoresEveryRowZero) {
  add("a", {1.0f});
  add("b", {});
  EXPECT_EQ(ranked({}, 5), (std::vector<std::string>{"a 0.00", "b 0.00"}));
}

TEST_F(SemanticSearchTest, NotANumberRanksLast) {
  const float inf = std::numeric_limits<float>::infinity();
  // The dot product and the norm are both infinite, and inf/inf is NaN. It compares false with
  // every number, so a plain "greater than" would leave its place undefined.
  add("nan", {inf, 1.0f});
  add("negative", {-1.0f, 0.0f});
  add("positive", {1.0f, 0.0f});
  EXPECT_EQ(ranked({1.0f, 0.0f}, 5),
            (std::vector<std::string>{"positive 1.00", "negative -1.00", "nan nan"}));
  // The NaN row is stored first, so it must give up the single place once a real score turns up.
  EXPECT_EQ(ranked({1.0f, 0.0f}, 1), std::vector<std::string>{"positive 1.00"});
}

TEST_F(SemanticSearchTest, TheContentOfEachHitComesWithIt) {
  add("a", {1.0f, 0.0f}, "first text");
  add("b", {0.0f, 1.0f}, "second text");
  const auto hits = search_semantic_index(pool_, std::vector<float>{0.0f, 1.0f}, 1);
  ASSERT_EQ(hits.size(), 1U);
  EXPECT_EQ(hits[0].file_path, "b");
  EXPECT_EQ(hits[0].content, "second text");
}

// A table big enough for several connections, with id gaps, ties, other lengths and undecodable
// rows, ranks exactly as the plain definition over the rows in table order does.
TEST_F(SemanticSearchTest, ARangeSplitScanRanksAsOneScanWould) {
  constexpr std::size_t kRows = 120'000;
  constexpr std::size_t kDims = 5;
  std::mt19937 random(3);
  // Five values in five dimensions allow just 3125 different vectors, so each turns up about 38
  // times in 120 000 rows and ties are common.
  std::uniform_int_distribution<int> small(-2, 2);
  struct Stored {
    std::int64_t id;
    std::string path;
    std::vector<float> vector;
  };
  std::vector<Stored> stored;
  {
    auto lease = pool_.acquire();
    db::Transaction transaction(*lease);
    for (std::size_t i = 0; i < kRows; ++i) {
      std::vector<float> vector(i % 997 == 0 ? 3 : kDims);
      for (float& value : vector) value = static_cast<float>(small(random));
      const std::string path = "f" + std::to_string(i);
      if (i % 1009 == 0) {
        db::queries::insert_semantic_chunk(*lease, path, 0, "c", std::vector<std::uint8_t>(7, 1),
                                           "1");
      } else {
        db::queries::insert_semantic_chunk(*lease, path, 0, "c", vector_to_blob(vector), "1");
        // Ids in the new table count from 1 in insertion order, and undecodable rows use one up
        // too. Row 0 is such a row, so the first entry here is i = 1 with id 2.
        stored.push_back({static_cast<std::int64_t>(i + 1), path, vector});
      }
    }
    lease->execute("DELETE FROM semantic_index WHERE id % 13 = 0");
    transaction.commit();
  }
  std::erase_if(stored, [](const Stored& row) { return row.id % 13 == 0; });

  const std::vector<float> query{1.0f, -1.0f, 0.0f, 2.0f, 1.0f};
  const float na = squared_norm(query);
  std::vector<std::pair<float, std::size_t>> reference;
  for (std::size_t i = 0; i < stored.size(); ++i) {
    // Scored with the kernel function itself, not a formula written out here, since the scores are
    // compared below without a tolerance.
    const float score =
        stored[i].vector.size() == kDims ? cosine_score(query, na, stored[i].vector) : 0.0f;
    reference.emplace_back(score, i);
  }
  // Entries go in by ascending id, and the stable sort keeps that order among equal scores, which
  // is the tie rule the search must match.
  std::stable_sort(reference.begin(), reference.end(),
                   [](const auto& a, const auto& b) { return a.first > b.first; });

  const std::vector<SemanticHit> hits = search_semantic_index(pool_, query, 20);
  ASSERT_EQ(hits.size(), 20U);
  for (std::size_t rank = 0; rank < hits.size(); ++rank) {
    EXPECT_EQ(hits[rank].file_path, stored[reference[rank].second].path) << rank;
    EXPECT_EQ(hits[rank].score, reference[rank].first) << rank;
  }
}

// Ids far apart make a span that is scanned on several connections though it holds few rows;
// every row is scored once, the first and the last id included.
TEST_F(SemanticSearchTest, ASparseIdSpanScoresEveryRowOnce) {
  std::vector<std::int64_t> ids{1, 2, 999'999, 1'000'000};
  // Adds 127 ids, from 3 to 997 797, so 131 rows in all; the limit of 1000 below cuts nothing off.
  for (std::int64_t id = 3; id < 999'999; id += 7'919) ids.push_back(id);
  {
    auto lease = pool_.acquire();
    for (const std::int64_t id : ids) {
      lease
          ->prepare(
              "INSERT INTO semantic_index (id, file_path, chunk_index, content, vector, mtime) "
              "VALUES ($1, $2, 0, 'c', $3, '1')")
          .bind("$1", id)
          .bind("$2", std::to_string(id))
          .bind("$3", vector_to_blob(std::vector<float>{1.0f, static_cast<float>(id) / 1e6f}))
          .run();
    }
  }
  // The score falls as the id grows, so the answer is every id in ascending order.
  std::sort(ids.begin(), ids.end());
  // The score is 1/sqrt(1 + (id/1e6)^2), about 0.71 for the last id. For ids 1, 2 and 3 it rounds
  // to 1 as a float, so their order rests on the tie rule.
  std::vector<std::string> expected;
  for (const std::int64_t id : ids) expected.push_back(std::to_string(id));
  std::vector<std::string> paths;
  for (const SemanticHit& hit :
       search_semantic_index(pool_, std::vector<float>{1.0f, 0.0f}, 1000)) {
    paths.push_back(hit.file_path);
  }
  EXPECT_EQ(paths, expected);
}

// Every hit as "path|content|score bits".
std::vector<std::string> described(const std::vector<SemanticHit>& hits) {
  std::vector<std::string> out;
  for (const SemanticHit& hit : hits) {
    out.push_back(hit.file_path + "|" + hit.content + "|" +
                  std::to_string(std::bit_cast<std::uint32_t>(hit.score)));
  }
  return out;
}

// One fixture scanned as earlier versions stored it (pages of 4 096 bytes, each vector of 1 024
// floats on overflow pages), then after the start that moves the file to larger pages: the same
// hits in the same order, with the same texts and scores to the bit. The ids lie far apart, so
// the span is scanned on several connections.
TEST(SemanticSearchLayoutTest, AStoreOfSmallerPagesRanksTheSameBeforeAndAfterItMoves) {
  db::testing::TempDir dir;
  std::mt19937 random(17);
  std::normal_distribution<float> normal;
  std::vector<float> query(1024);
  for (float& value : query) value = normal(random);
  // Ends at 294: of 300 rows, the six with row % 50 == 7 hold six bytes and are not counted.
  std::size_t decodable = 0;
  std::vector<std::string> fresh;
  {
    // Pool and lease live in this block alone, so they hold no open connection when the sqlite3
    // tool rewrites the file.
    const db::Pool pool = db::init::init_db(dir.path());
    auto lease = pool.acquire();
    std::vector<float> vector(1024);
    for (std::int64_t row = 0; row < 300; ++row) {
      for (float& value : vector) value = normal(random);
      std::vector<std::uint8_t> blob = vector_to_blob(vector);
      if (row % 50 == 7) blob.resize(6);                // undecodable: left out
      if (row % 50 == 8) blob.resize(512);              // another length: scores 0
      if (row % 50 == 9) blob = vector_to_blob(query);  // ties with the next
      if (row % 50 == 10) blob = vector_to_blob(query);
      decodable += blob.size() % sizeof(float) == 0 ? 1 : 0;
      // Ids run from 1 to 119 601 in steps of 400. The text grows by nine bytes a row and ends in
      // two multi-byte characters, so rows differ in size and a truncated text would be noticed.
      lease
          ->prepare(
              "INSERT INTO semantic_index (id, file_path, chunk_index, content, vector, mtime) "
              "VALUES ($1, $2, 0, $3, $4, '1')")
          .bind("$1", 1 + row * 400)
          .bind("$2", "/ws/f" + std::to_string(row) + ".cpp")
          .bind("$3", std::string(static_cast<std::size_t>(row) * 9, 'c') + "代码")
          .bind("$4", blob)
          .run();
    }
    fresh = described(search_semantic_index(pool, query, 1000));
  }
  ASSERT_EQ(fresh.size(), decodable);

  const auto file = dir.path() / "quenlow.db";
  // SQLite does not change the page size of a database in WAL mode, so the journal mode is
  // switched first. VACUUM then rebuilds the file with the new size, and WAL is restored.
  db::testing::run_sqlite3(file,
                           "PRAGMA journal_mode=DELETE; PRAGMA page_size=4096; VACUUM; "
                           "PRAGMA journal_mode=WAL;");
  {
    const db::Pool old_layout = db::Pool::open(file);
    EXPECT_EQ(db::testing::scalar(*old_layout.acquire(), "PRAGMA page_size"), 4096);
    EXPECT_EQ(described(search_semantic_index(old_layout, query, 1000)), fresh);
  }
  const db::Pool moved = db::init::init_db(dir.path());
  EXPECT_EQ(db::testing::scalar(*moved.acquire(), "PRAGMA page_size"), 16384);
  EXPECT_EQ(described(search_semantic_index(moved, query, 1000)), fresh);
}

}  // namespace
}  // namespace quenlow::services::indexer
