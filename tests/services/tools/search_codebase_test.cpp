// SearchCodebase against a temp database and workspace and the loopback account-server fake.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <thread>

#include "db/queries.h"
#include "fakes/account_server.h"
#include "services/account/account_session.h"
#include "services/indexer/indexer_state.h"
#include "services/indexer/semantic_text.h"
#include "services/tools/tool_fixture.h"
#include "services/tools/tool_objects.h"

namespace quenlow::services::tools {
namespace {

using Json = nlohmann::json;
namespace fake = fakes::account;
// The fake server and the seeded rows share this vector size, so that a query can be compared with
// a row.
constexpr std::size_t kDims = 16;

// Starts each test signed in, with an empty index and an existing workspace folder. The context
// shares session_ and indexer_ with the fixture, so a test can still sign out or claim the indexer
// later and the tool sees it.
class SearchCodebaseTest : public testing::ToolTest {
 protected:
  SearchCodebaseTest() {
    fake::add_embeddings(server_, fake::embeddings_answer(kDims));
    session_->set({server_.base_url(), "token-1", "refresh-1", "alice"});
    context_.server_auth = session_;
    context_.indexer = indexer_;
    std::filesystem::create_directories(context_.workspace_dir);
  }

  // A row whose vector is the fake's embedding of `embedded`.
  void seed(const std::string& path, const std::string& embedded, const std::string& content) {
    // The vector comes from embedded, not from content, so a test sets a row's score independently
    // of the text that is listed.
    db::queries::insert_semantic_chunk(
        pool_, path, 0, content, indexer::vector_to_blob(fake::fake_embedding(embedded, kDims)),
        "1");
  }
  ToolResult search(const Json& args) { return call("SearchCodebase", args); }
  // Counts from the start of the test, so after a second search the expected number is the running
  // sum.
  std::size_t embedding_requests() const {
    std::size_t count = 0;
    for (const auto& request : server_.requests()) count += request.path == fake::kEmbeddingsPath;
    return count;
  }

  fakes::FakeServer server_;
  std::shared_ptr<account::AccountSession> session_ = std::make_shared<account::AccountSession>();
  std::shared_ptr<indexer::IndexerState> indexer_ = std::make_shared<indexer::IndexerState>();
};

TEST(SearchCodebaseDefinition, ReadOnlyWithQueryRequiredAndTopKDefaultingToFive) {
  const Tool& tool = kSearchCodebaseTool;
  EXPECT_EQ(tool.name(), "SearchCodebase");
  EXPECT_TRUE(tool.is_read_only());
  EXPECT_EQ(tool.description(),
            "Semantic search across the workspace codebase using an embedding index. Finds "
            "relevant code by meaning rather than exact keywords. Returns the top matching file "
            "chunks with similarity scores. Use it when keyword search (Grep) fails to express "
            "the intent, e.g. finding how a feature is implemented.");
  // Compared as parsed JSON: the order of keys does not matter.
  EXPECT_EQ(tool.input_schema(), Json::parse(R"json(
      {"type": "object", "required": ["query"], "properties": {
        "query": {"type": "string",
                  "description": "The natural-language query describing what you are looking for, e.g. \"how authentication token refresh works\""},
        "top_k": {"type": "integer", "default": 5,
                  "description": "Maximum number of chunks to return. Default: 5."}}})json"));
}

// Equal texts have equal embeddings, so a.rs scores 1.00. c.rs shares the word "token" and comes
// second; b.rs shares none, yet a score of 0.00 does not drop it from the list.
TEST_F(SearchCodebaseTest, ListsTheBestChunksWithTheirScores) {
  seed("a.rs", "token refresh", "fn refresh_token() {}");
  seed("b.rs", "database pool", "struct Pool;\n\n");
  seed("c.rs", "token bucket", "fn bucket() {}");
  const ToolResult result = search({{"query", "token refresh"}});
  ASSERT_TRUE(result.ok()) << result.text();
  EXPECT_TRUE(result.text().starts_with("[1] a.rs (score: 1.00)\nfn refresh_token() {}\n\n[2] "))
      << result.text();
  // No path or content here holds a bracket, so three brackets mean three entries.
  EXPECT_EQ(std::count(result.text().begin(), result.text().end(), '['), 3);
  EXPECT_FALSE(result.text().ends_with("\n"));
  // The two line feeds stored after "struct Pool;" are gone from the end of the result.
  EXPECT_TRUE(result.text().ends_with("[3] b.rs (score: 0.00)\nstruct Pool;")) << result.text();
  // A non-empty index is searched without indexing.
  EXPECT_EQ(embedding_requests(), 1U);
  EXPECT_EQ(server_.requests()[0].body,
            R"({"model":"jina-embeddings-v4","input":["token refresh"]})");
}

struct TopKCase {
  const char* name;
  // A discarded value stands for leaving the argument out.
  Json top_k;
  std::size_t hits;
};

class SearchCodebaseTopKTest : public SearchCodebaseTest,
                               public ::testing::WithParamInterface<TopKCase> {};

TEST_P(SearchCodebaseTopKTest, IsClampedOrDefaulted) {
  // 25 rows exceed the highest number of hits, so the cap of 20 is what limits the list.
  for (int i = 0; i < 25; ++i) seed("f" + std::to_string(i), "w" + std::to_string(i), "c");
  Json args{{"query", "w1"}};
  if (!GetParam().top_k.is_discarded()) args["top_k"] = GetParam().top_k;
  const ToolResult result = search(args);
  ASSERT_TRUE(result.ok()) << result.text();
  std::size_t hits = 0;
  // Each hit prints "(score: " once; stepping past a match keeps find from returning it again.
  for (std::size_t at = 0; (at = result.text().find("(score: ", at)) != std::string::npos; ++at) {
    ++hits;
  }
  EXPECT_EQ(hits, GetParam().hits);
}

// A non-negative integer is clamped into 1 to 20: 0 gives 1 and 25 gives 20. Other values, -3
// included, are not clamped but replaced by the default 5, and 3.0 is not taken as 3.
INSTANTIATE_TEST_SUITE_P(Cases, SearchCodebaseTopKTest,
                         ::testing::Values(TopKCase{"Zero", 0, 1}, TopKCase{"Three", 3, 3},
                                           TopKCase{"TwentyFive", 25, 20},
                                           TopKCase{"Negative", -3, 5},
                                           TopKCase{"Fraction", 2.5, 5},
                                           TopKCase{"WholeFloat", 3.0, 5}, TopKCase{"Text", "3", 5},
                                           TopKCase{"Absent", Json::value_t::discarded, 5}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST_F(SearchCodebaseTest, ThreeRowsAndTopKFiveListThree) {
  seed("a", "x", "1");
  seed("b", "y", "2");
  seed("c", "z", "3");
  const ToolResult result = search({{"query", "x"}, {"top_k", 5}});
  ASSERT_TRUE(result.ok());
  EXPECT_NE(result.text().find("[3] "), std::string::npos);
  EXPECT_EQ(result.text().find("[4] "), std::string::npos);
}

TEST_F(SearchCodebaseTest, LongChunksAreCutAt600Characters) {
  std::string exact;
  for (int i = 0; i < 600; ++i) exact += "中";
  // The limit counts characters, not bytes: 600 of three bytes each are 1800 bytes and stay whole,
  // while 601 are cut to the same 600 and marked. Both rows score the same, so the expected text
  // also needs the tie to keep "exact" first.
  seed("exact", "q", exact);
  seed("longer", "q", exact + "文");
  const ToolResult result = search({{"query", "q"}});
  ASSERT_TRUE(result.ok());
  EXPECT_EQ(result.text(), "[1] exact (score: 1.00)\n" + exact + "\n\n[2] longer (score: 1.00)\n" +
                               exact + "\n[... truncated ...]");
}

TEST_F(SearchCodebaseTest, TheQueryMustBeAString) {
  const ToolResult missing = search(Json::object());
  EXPECT_FALSE(missing.ok());
  EXPECT_EQ(missing.text(), "query is required");
  EXPECT_EQ(search({{"query", 7}}).text(), "query is required");
  // The query is checked before anything is sent, although the index is empty and would otherwise
  // be filled first.
  EXPECT_TRUE(server_.requests().empty());
}

// Only the type of the query is checked: an empty string is embedded like any text and matches the
// row seeded with one.
TEST_F(SearchCodebaseTest, AnEmptyQueryIsEmbeddedAndSearched) {
  seed("a", "", "text");
  const ToolResult result = search({{"query", ""}});
  ASSERT_TRUE(result.ok());
  EXPECT_TRUE(result.text().starts_with("[1] a (score: 1.00)\n")) << result.text();
}

TEST_F(SearchCodebaseTest, SignedOutFailsWithTheEmbeddingText) {
  // With a row in the index no indexing pass starts, so the failure comes from embedding the
  // query.
  seed("a", "x", "1");
  session_->clear();
  const ToolResult result = search({{"query", "x"}});
  EXPECT_FALSE(result.ok());
  EXPECT_EQ(result.text(), "未登录：向量检索需要先登录 Quenlow 账号");
}

// Both files go out in one embedding request, so pass and query together make two. The pass stores
// full paths, reports its end in the last event and has freed the indexer by the time the call
// returns.
TEST_F(SearchCodebaseTest, AnEmptyIndexIsIndexedOnceFirst) {
  db::testing::write_text(context_.workspace_dir / "auth/refresh.md", "how token refresh works");
  db::testing::write_text(context_.workspace_dir / "pool.md", "database pool");
  const ToolResult result = search({{"query", "token refresh"}});
  ASSERT_TRUE(result.ok()) << result.text();
  EXPECT_TRUE(result.text().starts_with(
      "[1] " + (context_.workspace_dir / "auth/refresh.md").string() + " (score: "))
      << result.text();
  EXPECT_EQ(embedding_requests(), 2U);  // the pass, then the query
  EXPECT_FALSE(indexer_->running());
  const auto sent = events();
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(sent.back().name, "index:progress");
  EXPECT_EQ(sent.back().payload, R"({"indexed":2,"total":2,"done":true,"error":null})");

  // Indexed now: the next call only embeds its query.
  ASSERT_TRUE(search({{"query", "pool"}}).ok());
  EXPECT_EQ(embedding_requests(), 3U);
}

// The error of the pass goes only into its progress event. The call then goes on to embed the
// query and fails there with the same text. The indexer must be freed on this path too, or later
// calls would find it busy and skip indexing.
TEST_F(SearchCodebaseTest, SignedOutWithAnEmptyIndexThePassFailsQuietlyFirst) {
  db::testing::write_text(context_.workspace_dir / "a.md", "alpha");
  session_->clear();
  const ToolResult result = search({{"query", "alpha"}});
  EXPECT_EQ(result.text(), "未登录：向量检索需要先登录 Quenlow 账号");
  ASSERT_FALSE(events().empty());
  EXPECT_EQ(
      events().back().payload,
      R"({"indexed":1,"total":1,"done":true,"error":"未登录：向量检索需要先登录 Quenlow 账号"})");
  EXPECT_FALSE(indexer_->running());
}

TEST_F(SearchCodebaseTest, AnEmptyIndexWhileAnotherPassRunsIsSearchedAtOnce) {
  db::testing::write_text(context_.workspace_dir / "a.md", "alpha");
  // Takes the place of another running pass. The tool must neither wait for it nor index by
  // itself, so it sends just the query's request and emits no event. Finding nothing is a success
  // with advice, not a failure.
  const auto claim = indexer_->try_claim();
  ASSERT_TRUE(claim.has_value());
  const ToolResult result = search({{"query", "alpha"}});
  ASSERT_TRUE(result.ok());
  EXPECT_EQ(result.text(),
            "No relevant code found in the semantic index. The workspace may not be indexed yet, "
            "or the query does not match any content. Try Grep for exact keywords, or rephrase "
            "the query.");
  EXPECT_EQ(embedding_requests(), 1U);
  EXPECT_TRUE(events().empty());
}

TEST_F(SearchCodebaseTest, AnIndexOfOnlyUndecodableRowsHasNoHit) {
  // The row makes the index non-empty, but its 6 bytes do not decode to a vector. It is left out
  // of the hits instead of failing the search.
  db::queries::insert_semantic_chunk(pool_, "bad", 0, "c", std::vector<std::uint8_t>(6, 0), "1");
  const ToolResult result = search({{"query", "x"}});
  ASSERT_TRUE(result.ok());
  EXPECT_TRUE(result.text().starts_with("No relevant code found")) << result.text();
}

TEST_F(SearchCodebaseTest, AFailedCountIsTheDatabasesText) {
  {
    // A connection of its own, released with the block before the search begins. Without the table
    // the tool's query fails, and the database's message has to reach the result.
    auto connection = db::testing::open_connection(pool_.file());
    connection->execute("DROP TABLE semantic_index");
  }
  const ToolResult result = search({{"query", "x"}});
  EXPECT_FALSE(result.ok());
  EXPECT_NE(result.text().find("no such table: semantic_index"), std::string::npos)
      << result.text();
}

}  // namespace
}  // namespace quenlow::services::tools
