// Index runs against a temp database and the loopback account-server fake.
#include "services/indexer/index_run.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <functional>
#include <span>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <utility>

#include "services/indexer/index_fixture.h"
#include "services/indexer/semantic_text.h"

namespace quenlow::services::indexer {
namespace {

namespace fake = fakes::account;
using fakes::ScriptedResponse;
using testing::IndexTest;
using testing::kDimensions;
using testing::text_of_chunks;

// The event of a run that had nothing to embed, which includes runs that only deleted rows.
constexpr const char* kNoChange =
    R"(index:progress {"indexed":0,"total":0,"done":true,"error":null})";

// The error is pasted in without JSON escaping, so it must hold no quotes or backslashes.
std::string progress(int indexed, int total, bool done, const char* error = nullptr) {
  return "index:progress {\"indexed\":" + std::to_string(indexed) +
         ",\"total\":" + std::to_string(total) + ",\"done\":" + (done ? "true" : "false") +
         ",\"error\":" + (error ? "\"" + std::string(error) + "\"" : "null") + "}";
}

// Sets access and modification time to a whole second, so the stored mtime text is predictable:
// 1'000 becomes "1000". A failed assertion leaves only this helper, and the calling test goes on.
void set_mtime(const std::filesystem::path& path, long seconds) {
  const struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

class IndexRunTest : public IndexTest {
 protected:
  // This is the route's first answer. Answers that a test adds later are served after it in turn,
  // and the last one repeats for further requests.
  IndexRunTest() { fake::add_embeddings(server_, fake::embeddings_answer(kDimensions)); }

  // Builds a fresh environment for each run over the same database, session and cancellation
  // token.
  std::optional<std::string> run() { return update_semantic_index(env(), workspace_text()); }
};

TEST_F(IndexRunTest, AnEmptyWorkspaceEndsWithTheNoChangeEventAndLine) {
  db::testing::LogCapture logs({"quenlow::services::indexer"});
  EXPECT_EQ(run(), std::nullopt);
  EXPECT_EQ(events(), std::vector<std::string>{kNoChange});
  EXPECT_EQ(logs.levelled_lines(),
            std::vector<std::string>{"INFO quenlow::services::indexer: 工作区索引：无变化，跳过"});
  EXPECT_TRUE(server_.requests().empty());
}

struct BatchCase {
  const char* name;
  std::vector<std::size_t> chunks_per_file;
  std::vector<std::size_t> requests;
  std::vector<std::string> events;
};

class IndexBatchTest : public IndexRunTest, public ::testing::WithParamInterface<BatchCase> {};

// The request sizes show how chunks are grouped across files, and the row count shows that each
// chunk was stored once the run ended.
TEST_P(IndexBatchTest, SendsBatchesOf32WithAnEventAfterEachFullOne) {
  const BatchCase& row = GetParam();
  std::size_t chunks = 0;
  for (std::size_t i = 0; i < row.chunks_per_file.size(); ++i) {
    write("f" + std::to_string(i) + ".txt", text_of_chunks(row.chunks_per_file[i]));
    chunks += row.chunks_per_file[i];
  }
  db::testing::LogCapture logs({"quenlow::services::indexer"});
  EXPECT_EQ(run(), std::nullopt);
  EXPECT_EQ(request_sizes(), row.requests);
  EXPECT_EQ(events(), row.events);
  EXPECT_EQ(row_count(), static_cast<std::int64_t>(chunks));
  // Only the last log line is compared; it counts files, not chunks.
  EXPECT_EQ(logs.levelled_lines().back(), "INFO quenlow::services::indexer: 工作区索引完成：" +
                                              std::to_string(row.chunks_per_file.size()) +
                                              " 个文件");
}

// In these cases the count in an event before the last equals the full batches sent so far, capped
// at the number of files. With 11 + 11 + 11 chunks the first batch reaches into the third file,
// yet its event says 1 of 3. The closing event reports the total. Exactly 32 chunks give both a
// batch event and a closing event from one request, while 3 chunks give the closing event alone.
INSTANTIATE_TEST_SUITE_P(
    Cases, IndexBatchTest,
    ::testing::Values(
        BatchCase{"ThirtyThreeChunks",
                  {11, 11, 11},
                  {32, 1},
                  {progress(1, 3, false), progress(3, 3, true)}},
        BatchCase{"ExactlyThirtyTwo", {32}, {32}, {progress(1, 1, false), progress(1, 1, true)}},
        BatchCase{"OneFileOfAHundred",
                  {100},
                  {32, 32, 32, 4},
                  {progress(1, 1, false), progress(1, 1, false), progress(1, 1, false),
                   progress(1, 1, true)}},
        BatchCase{"ThreeFilesOfAHundred",
                  {40, 40, 20},
                  {32, 32, 32, 4},
                  {progress(1, 3, false), progress(2, 3, false), progress(3, 3, false),
                   progress(3, 3, true)}},
        BatchCase{"FewChunks", {1, 2}, {3}, {progress(2, 2, true)}}),
    [](const auto& row) { return std::string(row.param.name); });

// The mtime is fixed so that the rows can be compared as whole texts.
TEST_F(IndexRunTest, RowsHoldPathChunkNumberTextVectorAndMtime) {
  write("a.txt", text_of_chunks(2));
  set_mtime(workspace() / "a.txt", 1'700'000'000);
  ASSERT_EQ(run(), std::nullopt);
  EXPECT_EQ(rows(), (std::vector<std::string>{"a.txt|0|1700000000", "a.txt|1|1700000000"}));
  auto connection = db::testing::open_connection(pool_.file());
  // Both chunks of the 1900 characters are 1000 long because they overlap by 100, and each vector
  // is 8 floats of 4 bytes, 32 in all.
  EXPECT_EQ(db::testing::rows_of(*connection,
                                 "SELECT length(content), length(vector) FROM semantic_index"),
            (std::vector<std::string>{"1000|32", "1000|32"}));
}

TEST_F(IndexRunTest, ASecondRunWithoutChangesMakesNoRequest) {
  write("a.txt", "alpha");
  write("b/c.txt", "gamma");
  ASSERT_EQ(run(), std::nullopt);
  const std::size_t requests = server_.requests().size();
  const std::vector<std::string> stored = rows();
  // Drops the first run's events, so the comparison below sees the second run alone.
  events();
  db::testing::LogCapture logs({"quenlow::services::indexer"});
  EXPECT_EQ(run(), std::nullopt);
  EXPECT_EQ(server_.requests().size(), requests);
  EXPECT_EQ(rows(), stored);
  EXPECT_EQ(events(), std::vector<std::string>{kNoChange});
  EXPECT_EQ(logs.levelled_lines(),
            std::vector<std::string>{"INFO quenlow::services::indexer: 工作区索引：无变化，跳过"});
}

// Removing rows does not count as indexing: b.txt's row goes, but with no file left to embed the
// run still ends with the no-change event.
TEST_F(IndexRunTest, ADeletedFileLosesItsRowsAndTheRunEndsAsUnchanged) {
  write("a.txt", "alpha");
  write("b.txt", "beta");
  ASSERT_EQ(run(), std::nullopt);
  std::filesystem::remove(workspace() / "b.txt");
  events();
  EXPECT_EQ(run(), std::nullopt);
  EXPECT_EQ(rows().size(), 1U);
  EXPECT_TRUE(rows()[0].starts_with("a.txt|0|"));
  EXPECT_EQ(events(), std::vector<std::string>{kNoChange});
}

// The stamp decides, not the content: "alpha" is sent a second time because its mtime moved. A
// single row afterwards shows that the new one replaced the old one.
TEST_F(IndexRunTest, ANewMtimeWithTheSameTextEmbedsAgain) {
  write("a.txt", "alpha");
  set_mtime(workspace() / "a.txt", 1'000);
  ASSERT_EQ(run(), std::nullopt);
  set_mtime(workspace() / "a.txt", 2'000);
  ASSERT_EQ(run(), std::nullopt);
  EXPECT_EQ(request_sizes(), (std::vector<std::size_t>{1, 1}));
  EXPECT_EQ(rows(), std::vector<std::string>{"a.txt|0|2000"});
}

// "path|chunk_index|mtime|size" per row, in id order (size "" when NULL).
std::vector<std::string> stamped_rows(const db::Pool& pool, const std::string& workspace) {
  auto connection = db::testing::open_connection(pool.file());
  // ifnull turns a missing size into an empty text, so such a row ends in a bare "|".
  std::vector<std::string> rows = db::testing::rows_of(
      *connection, "SELECT file_path, chunk_index, mtime, ifnull(size, '') FROM semantic_index");
  for (std::string& row : rows) {
    if (row.starts_with(workspace + "/")) row.erase(0, workspace.size() + 1);
  }
  return rows;
}

// What a second run does after "a.txt" ("alpha", mtime 1000) was indexed and then changed.
struct RerunCase {
  const char* name;
  std::function<void(const std::filesystem::path& file)> change;
  std::vector<std::size_t> requests;  // texts per request, both runs
  std::vector<std::string> rows;
  const char* event;  // of the second run
};

class IndexRerunTest : public IndexRunTest, public ::testing::WithParamInterface<RerunCase> {};

// The first run stores the stamp 1000 and 5 bytes, then the case changes the file. Because the
// requests cover both runs, {1} means that the second run sent nothing and {1, 1} that it embedded
// the file again.
TEST_P(IndexRerunTest, OnlyFilesWithAnotherStampAreRead) {
  const RerunCase& row = GetParam();
  const std::filesystem::path file = workspace() / "a.txt";
  write("a.txt", "alpha");
  set_mtime(file, 1'000);
  ASSERT_EQ(run(), std::nullopt);
  events();
  row.change(file);
  EXPECT_EQ(run(), std::nullopt);
  std::error_code ignored;  // a removed file has none
  // Gives the owner the rights back after the case that took them all away. The overload with an
  // error code keeps the case that removed the file from throwing here.
  std::filesystem::permissions(file, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ignored);
  EXPECT_EQ(request_sizes(), row.requests);
  EXPECT_EQ(stamped_rows(pool_, workspace_text()), row.rows);
  EXPECT_EQ(events(), std::vector<std::string>{row.event});
}

// The time is set after the text, because writing the file would move its mtime again.
void rewrite(const std::filesystem::path& file, std::string_view text, long mtime) {
  db::testing::write_text(file, text);
  set_mtime(file, mtime);
}

// "alpha", "omega" and the text with a NUL are all 5 bytes long, so size alone cannot tell them
// apart; "alphabet" has 8. The NUL text is built with an explicit length, as it would otherwise
// end after "al". With another stamp that file is read, found not to be text and loses its row
// without a request, which again ends in the no-change event.
INSTANTIATE_TEST_SUITE_P(
    Stamps, IndexRerunTest,
    ::testing::Values(
        RerunCase{"Untouched", [](const auto&) {}, {1}, {"a.txt|0|1000|5"}, kNoChange},
        RerunCase{"UnreadableWithTheSameStamp",
                  [](const auto& file) {
                    std::filesystem::permissions(file, std::filesystem::perms::none);
                  },
                  {1},
                  {"a.txt|0|1000|5"},
                  kNoChange},
        // Were it read, a file that is no longer text would lose its rows.
        RerunCase{"NoLongerTextWithTheSameStamp",
                  [](const auto& file) { rewrite(file, std::string("al\0ha", 5), 1'000); },
                  {1},
                  {"a.txt|0|1000|5"},
                  kNoChange},
        RerunCase{"SameMtimeOtherSize",
                  [](const auto& file) { rewrite(file, "alphabet", 1'000); },
                  {1, 1},
                  {"a.txt|0|1000|8"},
                  R"(index:progress {"indexed":1,"total":1,"done":true,"error":null})"},
        RerunCase{"SameSizeOtherMtime",
                  [](const auto& file) { rewrite(file, "omega", 2'000); },
                  {1, 1},
                  {"a.txt|0|2000|5"},
                  R"(index:progress {"indexed":1,"total":1,"done":true,"error":null})"},
        RerunCase{"NoLongerTextWithAnotherStamp",
                  [](const auto& file) { rewrite(file, std::string("al\0ha", 5), 2'000); },
                  {1},
                  {},
                  kNoChange},
        RerunCase{"Removed",
                  [](const auto& file) { std::filesystem::remove(file); },
                  {1},
                  {},
                  kNoChange}),
    [](const auto& row) { return std::string(row.param.name); });

// Rows stored before sizes were kept, in a database of that layout: a row whose mtime matches
// is left alone and takes the file's size, so a later change of size alone is seen.
TEST_F(IndexRunTest, StampsWithoutASizeCompareByMtimeAndTakeTheSize) {
  // A database directory of its own, since the fixture's pool already has the current layout.
  const std::filesystem::path data = dir_.path() / "older";
  std::filesystem::create_directories(data);
  {
    // The block closes this connection before init_db opens the same file further down.
    auto connection = db::testing::open_connection(data / "quenlow.db");
    // This layout has no size column, so stamped_rows can read sizes only after init_db has
    // brought the table up to date.
    connection->execute(R"(CREATE TABLE semantic_index (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    file_path TEXT NOT NULL,
    chunk_index INTEGER NOT NULL,
    content TEXT NOT NULL,
    vector BLOB NOT NULL,
    mtime TEXT NOT NULL,
    created_at TEXT NOT NULL DEFAULT (datetime('now'))
))");
    connection->execute("CREATE INDEX idx_semantic_index_file ON semantic_index(file_path, mtime)");
    const std::vector<float> vector(kDimensions, 0.5F);
    const std::vector<std::uint8_t> blob = vector_to_blob(vector);
    // Both files get mtime 1000 below, so a.txt's stored stamp matches while b.txt's 999 does not.
    for (const auto& [name, mtime] : {std::pair{"a.txt", "1000"}, std::pair{"b.txt", "999"}}) {
      connection
          ->prepare(
              "INSERT INTO semantic_index (file_path, chunk_index, content, vector, mtime) "
              "VALUES ($1, 0, 'old', $2, $3)")
          .bind_all((workspace() / name).string(), std::span<const std::uint8_t>(blob), mtime)
          .run();
    }
  }
  write("a.txt", "alpha");
  write("b.txt", "beta");
  set_mtime(workspace() / "a.txt", 1'000);
  set_mtime(workspace() / "b.txt", 1'000);
  // Keeps the fixture's server, session and token but swaps in the older database.
  IndexEnvironment older = env();
  older.pool = db::init::init_db(data);

  EXPECT_EQ(update_semantic_index(older, workspace_text()), std::nullopt);
  EXPECT_EQ(request_sizes(), std::vector<std::size_t>{1});
  // a.txt keeps its old row, which now holds the size 5, and only b.txt was embedded. Rows come in
  // id order, so the newly inserted b.txt follows.
  EXPECT_EQ(stamped_rows(older.pool, workspace_text()),
            (std::vector<std::string>{"a.txt|0|1000|5", "b.txt|0|1000|4"}));

  // The mtime stays 1000 and the size goes from 5 to 8, which is noticed only because the run
  // before stored the 5. The replaced row gets a higher id and moves behind b.txt.
  rewrite(workspace() / "a.txt", "alphabet", 1'000);
  EXPECT_EQ(update_semantic_index(older, workspace_text()), std::nullopt);
  EXPECT_EQ(request_sizes(), (std::vector<std::size_t>{1, 1}));
  EXPECT_EQ(stamped_rows(older.pool, workspace_text()),
            (std::vector<std::string>{"b.txt|0|1000|4", "a.txt|0|1000|8"}));
}

TEST_F(IndexRunTest, AFileWhoseSecondBatchFailsIsEmbeddedWholeOnTheNextRun) {
  // 40 chunks make one batch of 32 and one of 8, so the file spans a batch that succeeds and one
  // that fails.
  write("forty.txt", text_of_chunks(40));
  server_.add("POST", fake::kEmbeddingsPath, fake::status_answer(500, "boom"));
  server_.add("POST", fake::kEmbeddingsPath, fake::embeddings_answer(kDimensions));
  // The route answers in turn: its first answer (from the fixture), the failure, then embeddings.
  db::testing::LogCapture logs({"quenlow::services::indexer"});
  EXPECT_EQ(run(), "boom");
  EXPECT_EQ(events(),
            (std::vector<std::string>{progress(1, 1, false), progress(1, 1, true, "boom")}));
  // The 32 rows of the first batch are gone as well. Were they left, their matching stamp would
  // make the next run take a half-embedded file for unchanged.
  EXPECT_EQ(row_count(), 0);
  EXPECT_EQ(logs.levelled_lines(),
            (std::vector<std::string>{
                "WARN quenlow::services::indexer: 索引批量向量化失败（跳过本批）: boom",
                "WARN quenlow::services::indexer: 工作区索引部分失败：boom"}));

  EXPECT_EQ(run(), std::nullopt);
  // The first two requests belong to the failed run. The second run sends 32 and 8 again, not just
  // the 8 that were missing.
  EXPECT_EQ(request_sizes(), (std::vector<std::size_t>{32, 8, 32, 8}));
  EXPECT_EQ(row_count(), 40);
}

TEST_F(IndexRunTest, TheFirstFailureIsReportedWhileLaterBatchesAreStored) {
  // Each file fills exactly one batch, so a failed request costs one file and leaves its
  // neighbours alone.
  write("a.txt", text_of_chunks(32));
  write("b.txt", text_of_chunks(32));
  write("c.txt", text_of_chunks(32));
  server_.add("POST", fake::kEmbeddingsPath, fake::status_answer(503, "first"));
  server_.add("POST", fake::kEmbeddingsPath, fake::status_answer(503, "second"));
  server_.add("POST", fake::kEmbeddingsPath, fake::embeddings_answer(kDimensions));
  // The fixture's answer serves a.txt, b.txt and c.txt fail, a fourth file is stored again.
  write("d.txt", text_of_chunks(32));
  EXPECT_EQ(run(), "first");
  // Once set, the error stays in the later events, even in the one after d.txt was stored, and
  // "second" does not replace "first". Four full batches give four events, and the closing one
  // follows.
  EXPECT_EQ(events(), (std::vector<std::string>{
                          progress(1, 4, false), progress(2, 4, false, "first"),
                          progress(3, 4, false, "first"), progress(4, 4, false, "first"),
                          progress(4, 4, true, "first")}));
  // a.txt and d.txt are stored with 32 rows each; b.txt and c.txt have none.
  EXPECT_EQ(row_count(), 64);
  EXPECT_TRUE(rows().front().starts_with("a.txt|0|"));
  EXPECT_TRUE(rows().back().starts_with("d.txt|31|"));
}

TEST_F(IndexRunTest, SignedOutEveryBatchFailsAndTheNextSignedInRunEmbedsTheFiles) {
  write("a.txt", "alpha");
  ASSERT_EQ(run(), std::nullopt);
  // Without a new mtime the file would count as unchanged, and the run would not need the account
  // at all.
  set_mtime(workspace() / "a.txt", 5'000);
  session_->clear();
  events();
  db::testing::LogCapture logs({"quenlow::services::indexer"});
  const char* signed_out = "未登录：向量检索需要先登录 Quenlow 账号";
  EXPECT_EQ(run(), signed_out);
  // The row from the first run is gone too: a changed file whose embedding fails keeps no old
  // rows, so the next run finds it without a stamp and embeds it.
  EXPECT_EQ(row_count(), 0);
  EXPECT_EQ(events(), std::vector<std::string>{progress(1, 1, true, signed_out)});
  EXPECT_EQ(logs.levelled_lines().back(),
            std::string("WARN quenlow::services::indexer: 工作区索引部分失败：") + signed_out);

  // The same session object is signed in again, and the file needs no further change to be picked
  // up.
  session_->set({server_.base_url(), "token-1", "refresh-1", "alice"});
  EXPECT_EQ(run(), std::nullopt);
  EXPECT_EQ(rows(), std::vector<std::string>{"a.txt|0|5000"});
}

TEST_F(IndexRunTest, AFailedStoreEndsTheRunAtOnceAndForgetsTheBatchsFiles) {
  write("a.txt", text_of_chunks(30));
  write("b.txt", text_of_chunks(30));
  {
    auto connection = db::testing::open_connection(pool_.file());
    // Makes SQLite refuse one particular row, chunk 5 of b.txt. Chunks 0 and 1 of that file travel
    // in the first batch, so the failure comes in the second, after part of the file has been
    // stored.
    connection->execute(
        "CREATE TRIGGER refuse BEFORE INSERT ON semantic_index WHEN NEW.chunk_index = 5 AND "
        "NEW.file_path LIKE '%b.txt' BEGIN SELECT RAISE(ABORT, 'disk on fire'); END");
  }
  db::testing::LogCapture logs({"quenlow::services::indexer"});
  // Unlike a failed request, a failed store ends the run: its error is returned, no closing event
  // follows and nothing is logged.
  EXPECT_EQ(run(), "error returned from database: disk on fire");
  // The first batch held a.txt whole and b.txt's first two chunks; the second failed to store.
  EXPECT_EQ(events(), std::vector<std::string>{progress(1, 2, false)});
  // Only a.txt's 30 rows remain. The two chunks of b.txt stored with the first batch are removed
  // too, so that file is not left half indexed.
  EXPECT_EQ(row_count(), 30);
  for (const std::string& row : rows()) EXPECT_TRUE(row.starts_with("a.txt|")) << row;
  EXPECT_TRUE(logs.lines().empty());
}

TEST_F(IndexRunTest, AnUnreadableIndexChangesNothing) {
  write("a.txt", "alpha");
  {
    auto connection = db::testing::open_connection(pool_.file());
    // With the table gone the stored stamps cannot be read, so the run fails before it sends a
    // request or emits an event.
    connection->execute("DROP TABLE semantic_index");
  }
  const std::optional<std::string> error = run();
  ASSERT_TRUE(error.has_value());
  EXPECT_NE(error->find("semantic_index"), std::string::npos) << *error;
  EXPECT_TRUE(events().empty());
  EXPECT_TRUE(server_.requests().empty());
}

TEST_F(IndexRunTest, ACancelledRunStopsBeforeTheNextBatchAndLeavesNothingHalfStored) {
  write("a.txt", text_of_chunks(40));
  // The token is cancelled before the run begins, so not even the first of the two batches is
  // sent.
  cancel_.cancel();
  const std::optional<std::string> error = run();
  EXPECT_EQ(error, "工作区索引已取消");
  EXPECT_EQ(row_count(), 0);
  EXPECT_TRUE(server_.requests().empty());
}

TEST_F(IndexRunTest, ACancelledRequestForgetsItsFiles) {
  write("a.txt", text_of_chunks(40));
  ScriptedResponse held = fake::embeddings_answer(kDimensions);
  // No one releases this gate, so the answer is held back and only the cancellation can end the
  // request. The first batch of 32 is served by the fixture's answer, the second of 8 meets this
  // one.
  held.gate = "never";
  server_.add("POST", fake::kEmbeddingsPath, held);
  std::thread stopper([this] {
    // Waits until the second request has arrived, so the cancellation hits a request under way and
    // not the check between batches.
    server_.wait_for_requests(2);
    cancel_.cancel();
  });
  const std::optional<std::string> error = run();
  // Joined before the assertions, because an ASSERT that returned early would destroy a joinable
  // thread and end the process.
  stopper.join();
  ASSERT_TRUE(error.has_value());
  EXPECT_TRUE(error->starts_with("向量化请求失败: ")) << *error;
  // The first batch had already been stored; its 32 rows are removed along with the unfinished
  // file.
  EXPECT_EQ(row_count(), 0);
  // A cancelled request is reported like a failed batch, with a closing event that carries the
  // error, whereas a failed store sends none.
  EXPECT_EQ(events().back(), progress(1, 1, true, error->c_str()));
}

class IndexWorkspaceTest : public IndexRunTest {};

TEST_F(IndexWorkspaceTest, ASecondRunWhileOneIsUnderWayReturnsAtOnceAndSendsNothing) {
  write("a.txt", "alpha");
  ScriptedResponse held = fake::embeddings_answer(kDimensions);
  held.gate = "go";
  server_.add("POST", fake::kEmbeddingsPath, held);
  // The fixture's answer is the route's first; the held one is served next, so write a second
  // file for a first run that only the gate holds.
  auto state = std::make_shared<IndexerState>();
  // Uses up the fixture's answer, so b.txt's request is the one that meets the gate.
  ASSERT_EQ(index_workspace(env(), *state, workspace_text()), std::nullopt);
  write("b.txt", "beta");
  events();

  // Starts with a value that no run returns, so the check after the join proves that the thread
  // stored its result.
  std::optional<std::string> first_result = "not finished";
  std::thread first([&] { first_result = index_workspace(env(), *state, workspace_text()); });
  // Once b.txt's request has reached the server the first run surely holds the flag, so the call
  // below cannot get in ahead of it.
  ASSERT_TRUE(server_.wait_for_requests(2));
  EXPECT_TRUE(state->running());
  // A refused run returns the same empty result as a successful one; only the lack of events and
  // requests shows that it did nothing.
  EXPECT_EQ(index_workspace(env(), *state, workspace_text()), std::nullopt);
  EXPECT_TRUE(events().empty());
  EXPECT_EQ(server_.requests().size(), 2U);

  server_.release("go");
  first.join();
  EXPECT_EQ(first_result, std::nullopt);
  EXPECT_FALSE(state->running());
  // The one event comes from the first run, which finishes normally after the gate opens.
  EXPECT_EQ(events(), std::vector<std::string>{progress(1, 1, true)});
}

TEST_F(IndexWorkspaceTest, TheFlagIsReleasedWhenTheRunThrowsOrFails) {
  IndexerState state;
  // The exception passes through to the caller, and the flag must still be cleared, or later runs
  // on this state would return at once without indexing.
  EXPECT_THROW(
      run_exclusively(state,
                      []() -> std::optional<std::string> { throw std::runtime_error("broken"); }),
      std::runtime_error);
  EXPECT_FALSE(state.running());
  // The callable's result is handed back unchanged, which also shows that the state can be used
  // again after the throw.
  EXPECT_EQ(run_exclusively(state, [] { return std::optional<std::string>("failed"); }), "failed");
  EXPECT_FALSE(state.running());
  session_->clear();
  write("a.txt", "alpha");
  // The same state serves a real run that fails for want of a sign-in, so release is checked
  // through index_workspace as well.
  EXPECT_EQ(index_workspace(env(), state, workspace_text()),
            "未登录：向量检索需要先登录 Quenlow 账号");
  EXPECT_FALSE(state.running());
}

}  // namespace
}  // namespace quenlow::services::indexer
