// The compaction store over the database pool: the shared chat and message queries and the one
// UPDATE that stores a summary.
#pragma once

#include "db/pool.h"
#include "services/context/compaction.h"

namespace quenlow::services::context {

// Each call takes a connection from the pool for itself; db::Error passes through.
class PoolCompactionStore : public CompactionStore {
 public:
  explicit PoolCompactionStore(db::Pool pool) : pool_(std::move(pool)) {}

  std::optional<db::Chat> get_chat(const std::string& chat_id) override;
  std::vector<db::Message> get_messages(const std::string& chat_id) override;
  void store_summary(const std::string& chat_id, const std::string& summary,
                     std::int64_t mark) override;

 private:
  db::Pool pool_;
};

}  // namespace quenlow::services::context
