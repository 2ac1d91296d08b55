#include "services/indexer/index_run.h"

#include <algorithm>
#include <span>
#include <unordered_set>
#include <utility>
#include <vector>

#include "db/error.h"
#include "db/queries.h"
#include "records/events.h"
#include "services/embedding/embedding_client.h"
#include "services/indexer/index_changes.h"
#include "services/indexer/semantic_text.h"
#include "support/log/logger.h"

namespace quenlow::services::indexer {
namespace {

constexpr std::string_view kLogTarget = "quenlow::services::indexer";
constexpr std::string_view kCancelledText = "工作区索引已取消";

// One chunk to embed: its file (an index into the run's changed files), number and text.
struct IndexRecord {
  std::size_t file = 0;
  std::int64_t chunk_index = 0;
  std::string text;
};

// A changed file once its text is cut into records.
struct ChangedFile {
  std::string path;
  std::string mtime;
  std::int64_t size = 0;
  bool forgotten = false;  // a batch holding one of its chunks failed: it stores nothing more
};

StoredStamps read_stored_stamps(const db::Pool& pool) {
  StoredStamps stored;
  db::Lease lease = pool.acquire();
  db::Statement statement =
      lease->prepare("SELECT DISTINCT file_path, mtime, size FROM semantic_index");
  while (const db::Row* row = statement.next()) {
    std::optional<std::int64_t> size;
    if (row->storage_class(2) != db::StorageClass::kNull) size = row->integer(2);
    stored.try_emplace(std::string(row->bytes(0)), StoredStamp{std::string(row->bytes(1)), size});
  }
  return stored;
}

// Rows stored without a size take the size of their unchanged file, so later runs compare
// both; a failure is logged and passed over (the next run tries again).
void store_sizes(const db::Pool& pool, const std::vector<ListedFile>& files) {
  if (files.empty()) return;
  try {
    db::Lease lease = pool.acquire();
    db::Transaction transaction(*lease);
    for (const ListedFile& file : files) {
      lease->prepare("UPDATE semantic_index SET size = $2 WHERE file_path = $1 AND size IS NULL")
          .bind_all(file.path, file.size)
          .run();
    }
    transaction.commit();
  } catch (const db::Error& error) {
    log::logger(kLogTarget)->warn("semantic index sizes not stored: {}", error.what());
  }
}

// Deletes the rows of each path, all in one write transaction when it can be opened; a failed
// delete is logged and passed over (the rows stay until a later run deletes them).
template <typename Paths>
void delete_rows(const db::Pool& pool, const Paths& paths) {
  if (paths.empty()) return;
  auto log = log::logger(kLogTarget);
  try {
    db::Lease lease = pool.acquire();
    db::Transaction transaction(*lease);
    for (const auto& path : paths) {
      try {
        db::queries::delete_semantic_chunks(*lease, path);
      } catch (const db::Error& error) {
        log->warn("semantic index rows of {} not deleted: {}", path, error.what());
      }
    }
    transaction.commit();
  } catch (const db::Error& error) {
    log->warn("semantic index rows not deleted: {}", error.what());
  }
}

void emit_progress(const IndexEnvironment& env, std::uint64_t indexed, std::uint64_t total,
                   bool done, const std::optional<std::string>& error) {
  records::emit(env.emit, records::IndexProgress{indexed, total, done, error});
}

// The run from its first request on: batches of 32 chunks, one after another.
class BatchRun {
 public:
  BatchRun(const IndexEnvironment& env, std::vector<ChangedFile> files)
      : env_(env), files_(std::move(files)) {}

  // Embeds and stores every record; the database's text when a store failed.
  std::optional<std::string> run(std::vector<IndexRecord> records) {
    const std::uint64_t total = files_.size();
    std::uint64_t indexed = 0;
    std::size_t begin = 0;
    while (begin < records.size() && !cancelled_) {
      const std::size_t end = std::min(begin + kIndexBatchSize, records.size());
      std::span<IndexRecord> batch(records.data() + begin, end - begin);
      if (auto store_error = process(batch)) return store_error;
      if (batch.size() == kIndexBatchSize) {
        indexed = std::min(total, indexed + 1);
        emit_progress(env_, indexed, total, false, first_error_);
      }
      begin = end;
    }
    return std::nullopt;
  }

  const std::optional<std::string>& first_error() const { return first_error_; }

 private:
  std::optional<std::string> process(std::span<IndexRecord> batch) {
    std::vector<embedding::Embedding> vectors;
    try {
      if (env_.cancel.is_cancelled())
        throw embedding::EmbeddingError(std::string(kCancelledText), true);
      std::vector<std::string> texts;
      texts.reserve(batch.size());
      for (const IndexRecord& record : batch) texts.push_back(record.text);
      vectors = embedding::embed_texts(env_.account, texts, env_.cancel);
    } catch (const embedding::EmbeddingError& error) {
      log::logger(kLogTarget)->warn("索引批量向量化失败（跳过本批）: {}", error.what());
      if (!first_error_) first_error_ = error.what();
      cancelled_ = error.is_cancelled();
      forget_files_of(batch);
      return std::nullopt;
    }
    try {
      db::Lease lease = env_.pool.acquire();
      db::Transaction transaction(*lease);
      for (std::size_t i = 0; i < batch.size(); ++i) {
        const ChangedFile& file = files_[batch[i].file];
        if (file.forgotten) continue;
        db::queries::insert_semantic_chunk(*lease, file.path, batch[i].chunk_index, batch[i].text,
                                           vector_to_blob(vectors[i]), file.mtime, file.size);
      }
      transaction.commit();
    } catch (const db::Error& error) {
      forget_files_of(batch);
      return std::string(error.what());
    }
    return std::nullopt;
  }

  // The files with a chunk in `batch` lose the rows stored so far and store no more in this
  // run, so the next run finds them new and embeds them whole.
  void forget_files_of(std::span<const IndexRecord> batch) {
    std::vector<std::string> paths;
    for (const IndexRecord& record : batch) {
      ChangedFile& file = files_[record.file];
      if (file.forgotten) continue;
      file.forgotten = true;
      paths.push_back(file.path);
    }
    delete_rows(env_.pool, paths);
  }

  const IndexEnvironment& env_;
  std::vector<ChangedFile> files_;
  std::optional<std::string> first_error_;
  bool cancelled_ = false;
};

}  // namespace

std::optional<std::string> update_semantic_index(const IndexEnvironment& env,
                                                 std::string_view workspace) {
  std::vector<ListedFile> listed = list_workspace_files(workspace, &env.cancel);
  // A walk cut short would make every file it did not reach look removed.
  if (env.cancel.is_cancelled()) return std::string(kCancelledText);

  StoredStamps stored;
  try {
    stored = read_stored_stamps(env.pool);
  } catch (const db::Error& error) {
    return std::string(error.what());
  }
  StampChanges stamps = compare_stamps(std::move(listed), stored);
  std::unordered_set<std::string> walked_paths;
  walked_paths.reserve(stamps.unchanged.size() + stamps.changed.size());
  for (ListedFile& file : stamps.unchanged) walked_paths.insert(std::move(file.path));
  // Only new and changed files are read; one that proves not to be text counts as removed.
  std::vector<WorkspaceFile> changed;
  for (ListedFile& listed_file : stamps.changed) {
    if (env.cancel.is_cancelled()) return std::string(kCancelledText);
    if (std::optional<WorkspaceFile> file = read_workspace_file(std::move(listed_file.path))) {
      walked_paths.insert(file->path);
      changed.push_back(std::move(*file));
    }
  }
  delete_rows(env.pool, stale_index_paths(stored, walked_paths));
  store_sizes(env.pool, stamps.sizeless);

  auto logger = log::logger(kLogTarget);
  if (changed.empty()) {
    emit_progress(env, 0, 0, true, std::nullopt);
    logger->info("工作区索引：无变化，跳过");
    return std::nullopt;
  }

  const std::uint64_t total = changed.size();
  std::vector<ChangedFile> files;
  std::vector<std::string> changed_paths;
  files.reserve(changed.size());
  changed_paths.reserve(changed.size());
  for (WorkspaceFile& file : changed) {
    changed_paths.push_back(file.path);
    const auto size = static_cast<std::int64_t>(file.content.size());
    files.push_back({file.path, std::move(file.mtime), size});
  }
  delete_rows(env.pool, changed_paths);

  // Every record is built before the first request; each file's text is released once cut.
  std::vector<IndexRecord> records;
  for (std::size_t index = 0; index < changed.size(); ++index) {
    std::int64_t number = 0;
    for (TextChunk& chunk : chunk_text(changed[index].content)) {
      records.push_back({index, number++, std::move(chunk.text)});
    }
    std::string().swap(changed[index].content);
  }

  BatchRun batches(env, std::move(files));
  if (auto store_error = batches.run(std::move(records))) return store_error;
  const std::optional<std::string>& error = batches.first_error();
  emit_progress(env, total, total, true, error);
  if (error) {
    logger->warn("工作区索引部分失败：{}", *error);
  } else {
    logger->info("工作区索引完成：{} 个文件", total);
  }
  return error;
}

std::optional<std::string> run_exclusively(IndexerState& state,
                                           const std::function<std::optional<std::string>()>& run) {
  const std::optional<runtime::RunFlag::Claim> claim = state.try_claim();
  if (!claim) return std::nullopt;
  return run();
}

std::optional<std::string> index_workspace(const IndexEnvironment& env, IndexerState& state,
                                           std::string_view workspace) {
  return run_exclusively(state, [&] { return update_semantic_index(env, workspace); });
}

}  // namespace quenlow::services::indexer
