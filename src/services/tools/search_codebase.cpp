// SearchCodebase: the model's query embedded and every chunk of the semantic index ranked by
// cosine similarity to it; an empty index is indexed once first.
#include <fmt/format.h>

#include <exception>
#include <string>
#include <vector>

#include "db/connection.h"
#include "db/error.h"
#include "services/account/account_client.h"
#include "services/embedding/embedding_client.h"
#include "services/indexer/index_run.h"
#include "services/indexer/semantic_search.h"
#include "services/tools/tool_context.h"
#include "services/tools/tool_objects.h"
#include "services/tools/tool_row.h"
#include "support/log/logger.h"
#include "support/text/trim.h"
#include "support/text/utf8.h"

namespace quenlow::services::tools {
namespace {

constexpr std::size_t kDefaultTopK = 5;
constexpr std::size_t kMaxTopK = 20;
constexpr std::size_t kShownChars = 600;

constexpr std::string_view kNoResult =
    "No relevant code found in the semantic index. The workspace may not be indexed yet, or the "
    "query does not match any content. Try Grep for exact keywords, or rephrase the query.";

// 1 for 0, 20 above 20.
std::size_t top_k_of(std::uint64_t k) {
  if (k == 0) return 1;
  // The comparison runs on the full 64 bits before the cast, so a huge k ends at 20 and cannot
  // wrap to a small number.
  return k > kMaxTopK ? kMaxTopK : static_cast<std::size_t>(k);
}

// Counts the whole table, with no filter by workspace. The lease ends with this function, so it is
// not held while search_codebase goes on to index or embed.
std::int64_t count_rows(const db::Pool& pool) {
  db::Lease lease = pool.acquire();
  db::Statement statement = lease->prepare("SELECT COUNT(*) FROM semantic_index");
  const db::Row* row = statement.next();
  return row ? row->integer(0) : 0;
}

// One indexing pass of the workspace unless another holds the flag; its outcome, a failure
// included, is dropped: the search goes on over whatever the index holds.
void index_once(const ToolContext& context, const account::AccountClient& account) {
  // Without an indexer the pass is skipped and the search still runs over the table as it is.
  if (!context.indexer) return;
  const indexer::IndexEnvironment env{context.pool, account, context.app.emit, context.cancel};
  try {
    indexer::index_workspace(env, *context.indexer, context.workspace_dir.string());
  } catch (const std::exception& error) {
    log::logger("quenlow::services::tools")
        ->warn("SearchCodebase index pass failed, searching what the index holds: {}",
               error.what());
  }
}

std::string result_text(const std::vector<indexer::SemanticHit>& hits) {
  std::string text;
  for (std::size_t rank = 0; rank < hits.size(); ++rank) {
    const indexer::SemanticHit& hit = hits[rank];
    // rank counts from 0 and the label from 1: a first hit in src/a.cpp scoring 0.8734 is headed
    // "[1] src/a.cpp (score: 0.87)".
    text += fmt::format("[{}] {} (score: {:.2f})\n", rank + 1, hit.file_path, hit.score);
    const std::string_view shown = text::take_chars(hit.content, kShownChars);
    text += shown;
    // shown is cut from the front of content, so a smaller byte size means text was left out;
    // content that fits whole gets no marker.
    if (shown.size() < hit.content.size()) text += "\n[... truncated ...]";
    text += "\n\n";
  }
  // Drops the blank line after the last hit, along with any white space its own content ends in.
  // Only the size of the trimmed view is used, so the string shrinks in place.
  text.resize(text::trim_end(text).size());
  return text;
}

constexpr std::string_view kSearchCodebaseDescription =
    "Semantic search across the workspace codebase using an embedding index. Finds "
    "relevant code by meaning rather than exact keywords. Returns the top matching file "
    "chunks with similarity scores. Use it when keyword search (Grep) fails to express "
    "the intent, e.g. finding how a feature is implemented.";

struct SearchCodebaseArgs {
  std::string query;
  std::uint64_t top_k = kDefaultTopK;

  static constexpr auto json_record() {
    return json::record(
        "SearchCodebaseArgs",
        json::field("query", &SearchCodebaseArgs::query)
            .describe("The natural-language query describing what you are looking for, e.g. "
                      "\"how authentication token refresh works\"")
            .required("query is required"),
        json::field("top_k", &SearchCodebaseArgs::top_k)
            .describe("Maximum number of chunks to return. Default: 5.")
            .offers_default());
  }
};

// Runs the count, the optional index pass, the query embedding and the ranking in that order.
// Database and embedding errors are rethrown as ToolError, which Tool::execute turns into the
// failure text.
std::string search_codebase(const SearchCodebaseArgs& args, const ToolContext& context) {
  const std::string* query = &args.query;
  const std::size_t top_k = top_k_of(args.top_k);
  const account::AccountClient account(context.server_auth, nullptr, context.app.emit);

  std::int64_t rows = 0;
  try {
    rows = count_rows(context.pool);
  } catch (const db::Error& error) {
    throw ToolError(error.what());
  }
  // One row anywhere in the table is enough to skip the pass. rows is not read again: whether the
  // pass stored something shows only in the hits.
  if (rows == 0) index_once(context, account);

  std::vector<embedding::Embedding> vectors;
  try {
    vectors = embedding::embed_texts(account, {*query}, context.cancel);
  } catch (const embedding::EmbeddingError& error) {
    throw ToolError(error.what());
  }
  // One text was sent, so the first vector is taken as the query's. front() on an empty vector is
  // undefined behaviour, hence the check before it.
  if (vectors.empty()) throw ToolError("查询向量化返回为空");

  std::vector<indexer::SemanticHit> hits;
  try {
    hits = indexer::search_semantic_index(context.pool, vectors.front(), top_k);
  } catch (const db::Error& error) {
    throw ToolError(error.what());
  }
  // Finding nothing is a success whose text points the model to Grep, not a failure.
  if (hits.empty()) return std::string(kNoResult);
  return result_text(hits);
}

}  // namespace

constinit const Tool kSearchCodebaseTool =
    tool<&search_codebase>("SearchCodebase", kSearchCodebaseDescription, kReadOnly);

}  // namespace quenlow::services::tools
