// The incremental semantic index run: the table `semantic_index` brought in step with the bound
// workspace folder (new and changed files chunked and embedded again, rows of files that left
// it removed), with `index:progress` events, and the flag that keeps runs exclusive.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "db/pool.h"
#include "records/event_sink.h"
#include "services/account/account_client.h"
#include "services/indexer/indexer_state.h"
#include "support/runtime/cancellation.h"

namespace quenlow::services::indexer {

inline constexpr std::size_t kIndexBatchSize = 32;  // chunks per embeddings request

// What a run needs of the program.
struct IndexEnvironment {
  db::Pool pool;
  account::AccountClient account;       // the embeddings requests
  records::EventEmitter emit;           // index:progress, to every window
  runtime::CancellationToken cancel{};  // ends the run at its next request
};

// One run over `workspace` (the folder text as stored): none when every batch was embedded and
// stored, else the first failed batch's text, or the database's text when reading the stored
// stamps or storing a row failed (the run then stops at once). A batch that fails leaves none of
// the rows of the files it touched, so the next run embeds those files again. Blocking; the
// calling thread. Call it through index_workspace.
std::optional<std::string> update_semantic_index(const IndexEnvironment& env,
                                                 std::string_view workspace);

// update_semantic_index while holding `state`: when another run holds it, returns none at once
// and does nothing else. The flag is released on every way out, exceptions included.
std::optional<std::string> index_workspace(const IndexEnvironment& env, IndexerState& state,
                                           std::string_view workspace);

// `run` while holding `state` (none at once when another holder has it); what index_workspace
// and every other starter of a pass go through.
std::optional<std::string> run_exclusively(IndexerState& state,
                                           const std::function<std::optional<std::string>()>& run);

}  // namespace quenlow::services::indexer
