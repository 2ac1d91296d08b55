// Index runs against a temp database and the loopback account-server fake.
#include "services/indexer/index_run.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <stdexcept>
#include <thread>

#include "services/indexer/index_fixture.h"

namespace quenlow::services::indexer {
namespace {

namespace fake = fakes::account;
using fakes::ScriptedResponse;
using testing::IndexTest;
using testing::kDimensions;
using testing::text_of_chunks;

constexpr const char* kNoChange =
    R"(index:progress {"indexed":0,"total":0,"done":true,"error":null})";

std::string progress(int indexed, int total, bool done, const char* error = nullptr) {
  return "index:progress {\"indexed\":" + std::to_string(indexed) +
         ",\"total\":" + std::to_string(total) + ",\"done\":" + (done ? "true" : "false") +
         ",\"error\":" + (error ? "\"" + std::string(error) + "\"" : "null") + "}";
}

void set_mtime(const std::filesystem::path& path, long seconds) {
  const struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

class IndexRunTest : public IndexTest {
 protected:
  IndexRunTest() { fake::add_embeddings(server_, fake::embeddings_answer(kDimensions)); }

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
  EXPECT_EQ(logs.levelled_lines().back(), "INFO quenlow::services::indexer: 工作区索引完成：" +
                                              std::to_string(row.chunks_per_file.size()) +
                                              " 个文件");
}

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

TEST_F(IndexRunTest, RowsHoldPathChunkNumberTextVectorAndMtime) {
  write("a.txt", text_of_chunks(2));
  set_mtime(workspace() / "a.txt", 1'700'000'000);
  ASSERT_EQ(run(), std::nullopt);
  EXPECT_EQ(rows(), (std::vector<std::string>{"a.txt|0|1700000000", "a.txt|1|1700000000"}));
  auto connection = db::testing::open_connection(pool_.file());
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
  events();
  db::testing::LogCapture logs({"quenlow::services::indexer"});
  EXPECT_EQ(run(), std::nullopt);
  EXPECT_EQ(server_.requests().size(), requests);
  EXPECT_EQ(rows(), stored);
  EXPECT_EQ(events(), std::vector<std::string>{kNoChange});
  EXPECT_EQ(logs.levelled_lines(),
            std::vector<std::string>{"INFO quenlow::services::indexer: 工作区索引：无变化，跳过"});
}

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

TEST_F(IndexRunTest, ANewMtimeWithTheSameTextEmbedsAgain) {
  write("a.txt", "alpha");
  set_mtime(workspace() / "a.txt", 1'000);
  ASSERT_EQ(run(), std::nullopt);
  set_mtime(workspace() / "a.txt", 2'000);
  ASSERT_EQ(run(), std::nullopt);
  EXPECT_EQ(request_sizes(), (std::vector<std::size_t>{1, 1}));
  EXPECT_EQ(rows(), std::vector<std::string>{"a.txt|0|2000"});
}

TEST_F(IndexRunTest, AFileWhoseSecondBatchFailsIsEmbeddedWholeOnTheNextRun) {
  write("forty.txt", text_of_chunks(40));
  server_.add("POST", fake::kEmbeddingsPath, fake::status_answer(500, "boom"));
  server_.add("POST", fake::kEmbeddingsPath, fake::embeddings_answer(kDimensions));
  // The route answers in turn: its first answer (from the fixture), the failure, then embeddings.
  db::testing::LogCapture logs({"quenlow::services::indexer"});
  EXPECT_EQ(run(), "boom");
  EXPECT_EQ(events(),
            (std::vector<std::string>{progress(1, 1, false), progress(1, 1, true, "boom")}));
  EXPECT_EQ(row_count(), 0);
  EXPECT_EQ(logs.levelled_lines(),
            (std::vector<std::string>{
                "WARN quenlow::services::indexer: 索引批量向量化失败（跳过本批）: boom",
                "WARN quenlow::services::indexer: 工作区索引部分失败：boom"}));

  EXPECT_EQ(run(), std::nullopt);
  EXPECT_EQ(request_sizes(), (std::vector<std::size_t>{32, 8, 32, 8}));
  EXPECT_EQ(row_count(), 40);
}

TEST_F(IndexRunTest, TheFirstFailureIsReportedWhileLaterBatchesAreStored) {
  write("a.txt", text_of_chunks(32));
  write("b.txt", text_of_chunks(32));
  write("c.txt", text_of_chunks(32));
  server_.add("POST", fake::kEmbeddingsPath, fake::status_answer(503, "first"));
  server_.add("POST", fake::kEmbeddingsPath, fake::status_answer(503, "second"));
  server_.add("POST", fake::kEmbeddingsPath, fake::embeddings_answer(kDimensions));
  // The fixture's answer serves a.txt, b.txt and c.txt fail, a fourth file is stored again.
  write("d.txt", text_of_chunks(32));
  EXPECT_EQ(run(), "first");
  EXPECT_EQ(events(), (std::vector<std::string>{
                          progress(1, 4, false), progress(2, 4, false, "first"),
                          progress(3, 4, false, "first"), progress(4, 4, false, "first"),
                          progress(4, 4, true, "first")}));
  EXPECT_EQ(row_count(), 64);
  EXPECT_TRUE(rows().front().starts_with("a.txt|0|"));
  EXPECT_TRUE(rows().back().starts_with("d.txt|31|"));
}

TEST_F(IndexRunTest, SignedOutEveryBatchFailsAndTheNextSignedInRunEmbedsTheFiles) {
  write("a.txt", "alpha");
  ASSERT_EQ(run(), std::nullopt);
  set_mtime(workspace() / "a.txt", 5'000);
  session_->clear();
  events();
  db::testing::LogCapture logs({"quenlow::services::indexer"});
  const char* signed_out = "未登录：向量检索需要先登录 Quenlow 账号";
  EXPECT_EQ(run(), signed_out);
  EXPECT_EQ(row_count(), 0);
  EXPECT_EQ(events(), std::vector<std::string>{progress(1, 1, true, signed_out)});
  EXPECT_EQ(logs.levelled_lines().back(),
            std::string("WARN quenlow::services::indexer: 工作区索引部分失败：") + signed_out);

  session_->set({server_.base_url(), "token-1", "refresh-1", "alice"});
  EXPECT_EQ(run(), std::nullopt);
  EXPECT_EQ(rows(), std::vector<std::string>{"a.txt|0|5000"});
}

TEST_F(IndexRunTest, AFailedStoreEndsTheRunAtOnceAndForgetsTheBatchsFiles) {
  write("a.txt", text_of_chunks(30));
  write("b.txt", text_of_chunks(30));
  {
    auto connection = db::testing::open_connection(pool_.file());
    connection->execute(
        "CREATE TRIGGER refuse BEFORE INSERT ON semantic_index WHEN NEW.chunk_index = 5 AND "
        "NEW.file_path LIKE '%b.txt' BEGIN SELECT RAISE(ABORT, 'disk on fire'); END");
  }
  db::testing::LogCapture logs({"quenlow::services::indexer"});
  EXPECT_EQ(run(), "error returned from database: disk on fire");
  // The first batch held a.txt whole and b.txt's first two chunks; the second failed to store.
  EXPECT_EQ(events(), std::vector<std::string>{progress(1, 2, false)});
  EXPECT_EQ(row_count(), 30);
  for (const std::string& row : rows()) EXPECT_TRUE(row.starts_with("a.txt|")) << row;
  EXPECT_TRUE(logs.lines().empty());
}

TEST_F(IndexRunTest, AnUnreadableIndexChangesNothing) {
  write("a.txt", "alpha");
  {
    auto connection = db::testing::open_connection(pool_.file());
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
  cancel_.cancel();
  const std::optional<std::string> error = run();
  EXPECT_EQ(error, "工作区索引已取消");
  EXPECT_EQ(row_count(), 0);
  EXPECT_TRUE(server_.requests().empty());
}

TEST_F(IndexRunTest, ACancelledRequestForgetsItsFiles) {
  write("a.txt", text_of_chunks(40));
  ScriptedResponse held = fake::embeddings_answer(kDimensions);
  held.gate = "never";
  server_.add("POST", fake::kEmbeddingsPath, held);
  std::thread stopper([this] {
    server_.wait_for_requests(2);
    cancel_.cancel();
  });
  const std::optional<std::string> error = run();
  stopper.join();
  ASSERT_TRUE(error.has_value());
  EXPECT_TRUE(error->starts_with("向量化请求失败: ")) << *error;
  EXPECT_EQ(row_count(), 0);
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
  ASSERT_EQ(index_workspace(env(), *state, workspace_text()), std::nullopt);
  write("b.txt", "beta");
  events();

  std::optional<std::string> first_result = "not finished";
  std::thread first([&] { first_result = index_workspace(env(), *state, workspace_text()); });
  ASSERT_TRUE(server_.wait_for_requests(2));
  EXPECT_TRUE(state->running());
  EXPECT_EQ(index_workspace(env(), *state, workspace_text()), std::nullopt);
  EXPECT_TRUE(events().empty());
  EXPECT_EQ(server_.requests().size(), 2U);

  server_.release("go");
  first.join();
  EXPECT_EQ(first_result, std::nullopt);
  EXPECT_FALSE(state->running());
  EXPECT_EQ(events(), std::vector<std::string>{progress(1, 1, true)});
}

TEST_F(IndexWorkspaceTest, TheFlagIsReleasedWhenTheRunThrowsOrFails) {
  IndexerState state;
  EXPECT_THROW(
      run_exclusively(state,
                      []() -> std::optional<std::string> { throw std::runtime_error("broken"); }),
      std::runtime_error);
  EXPECT_FALSE(state.running());
  EXPECT_EQ(run_exclusively(state, [] { return std::optional<std::string>("failed"); }), "failed");
  EXPECT_FALSE(state.running());
  session_->clear();
  write("a.txt", "alpha");
  EXPECT_EQ(index_workspace(env(), state, workspace_text()),
            "未登录：向量检索需要先登录 Quenlow 账号");
  EXPECT_FALSE(state.running());
}

}  // namespace
}  // namespace quenlow::services::indexer
