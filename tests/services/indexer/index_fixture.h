// The surroundings of index runs in the tests: a temp workspace and database, the loopback
// account-server fake answering embeddings, a signed-in session and a recorder of events.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "db/init/init_db.h"
#include "db/pool.h"
#include "db/test_support.h"
#include "fakes/account_server.h"
#include "services/account/account_session.h"
#include "services/indexer/index_run.h"

namespace quenlow::services::indexer::testing {

// The length of the embeddings the fake answers with; 8 floats of 4 bytes make a stored vector of
// 32 bytes.
inline constexpr std::size_t kDimensions = 8;

class IndexTest : public ::testing::Test {
 protected:
  // The pool is opened inside dir_, so dir_ has to be declared before pool_. The body runs once
  // all members exist, which lets it hand the server's address to the session.
  IndexTest() : pool_(db::init::init_db(dir_.path() / "data")) {
    std::filesystem::create_directories(workspace());
    session_->set({server_.base_url(), "token-1", "refresh-1", "alice"});
  }

  std::filesystem::path workspace() const { return dir_.path() / "ws"; }
  std::string workspace_text() const { return workspace().string(); }
  void write(const std::string& relative, std::string_view content) {
    db::testing::write_text(workspace() / relative, content);
  }

  // Each call makes a new client on the shared session, so a later session_->clear() affects the
  // next run. The emitter captures this, so the environment must not outlive the fixture; the lock
  // is there because a run may emit from another thread.
  IndexEnvironment env() {
    records::EventEmitter emit = [this](std::string_view event, std::string_view payload) {
      std::lock_guard lock(mutex_);
      events_.push_back(std::string(event) + " " + std::string(payload));
    };
    return IndexEnvironment{pool_, account::AccountClient(session_, nullptr, emit), emit, cancel_};
  }

  // Takes the events out and leaves the list empty, so a bare call drops those of an earlier run.
  std::vector<std::string> events() {
    std::lock_guard lock(mutex_);
    return std::exchange(events_, {});
  }

  // The number of texts of each embeddings request so far.
  std::vector<std::size_t> request_sizes() const {
    std::vector<std::size_t> sizes;
    for (const auto& request : server_.requests()) {
      if (request.path == fakes::account::kEmbeddingsPath && request.json) {
        sizes.push_back(request.json->at("input").size());
      }
    }
    return sizes;
  }

  // "path relative to the workspace|chunk_index|mtime" per row, in id order.
  std::vector<std::string> rows() {
    auto connection = db::testing::open_connection(pool_.file());
    std::vector<std::string> rows = db::testing::rows_of(
        *connection, "SELECT file_path, chunk_index, mtime FROM semantic_index");
    const std::string prefix = workspace_text() + "/";
    // Only paths inside the workspace are shortened; others stay whole.
    for (std::string& row : rows) {
      if (row.starts_with(prefix)) row.erase(0, prefix.size());
    }
    return rows;
  }

  std::int64_t row_count() {
    auto connection = db::testing::open_connection(pool_.file());
    return db::testing::scalar(*connection, "SELECT COUNT(*) FROM semantic_index");
  }

  // Members are destroyed in reverse order, so the pool goes before the directory holding its
  // file.
  db::testing::TempDir dir_;
  db::Pool pool_;
  fakes::FakeServer server_;
  std::shared_ptr<account::AccountSession> session_ = std::make_shared<account::AccountSession>();
  runtime::CancellationToken cancel_;

 private:
  std::mutex mutex_;
  std::vector<std::string> events_;
};

// A text of `count` chunks (ASCII, 1 000 + 900 × (count − 1) characters).
inline std::string text_of_chunks(std::size_t count) {
  // Neighbouring chunks share 100 characters, so each further chunk adds 900: three chunks need
  // 1000 + 900 × 2 = 2800 characters. A count of 0 or 1 gives 10.
  const std::size_t chars = count <= 1 ? 10 : 1000 + 900 * (count - 1);
  std::string text(chars, 'x');
  for (std::size_t i = 0; i < chars; i += 7) text[i] = ' ';
  return text;
}

}  // namespace quenlow::services::indexer::testing
