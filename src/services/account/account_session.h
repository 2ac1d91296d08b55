// The account session: the back end's in-memory copy of the user's sign-in to the account
// server. Never written to disk, never logged.
#pragma once

#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>

namespace quenlow::services::account {

// One sign-in. Readers work on a copy. Nothing here may be passed to a logger.
struct ServerAuth {
  std::string base_url;  // as the front end sent it; request paths are appended to it
  std::string token;
  std::string refresh_token;
  std::string username;
};

// The shared slot: empty means signed out. The lock is held only while a value is copied or
// replaced, never across a request. Any thread.
class AccountSession {
 public:
  // The name commands know it by.
  static constexpr std::string_view kStateName = "serverConfig";

  // A copy of the held session, none when signed out.
  std::optional<ServerAuth> get() const {
    std::shared_lock lock(mutex_);
    return auth_;
  }

  bool signed_in() const {
    std::shared_lock lock(mutex_);
    return auth_.has_value();
  }

  // Replaces whatever is held by `auth`.
  void set(ServerAuth auth) {
    std::unique_lock lock(mutex_);
    auth_ = std::move(auth);
  }

  // Drops the held session, if any.
  void clear() {
    std::unique_lock lock(mutex_);
    auth_.reset();
  }

 private:
  mutable std::shared_mutex mutex_;  // guards auth_
  std::optional<ServerAuth> auth_;
};

}  // namespace quenlow::services::account
