/*
 * Exercises the exchange of a refresh token for a new access token against the loopback fake. Each
 * test goes through one helper that stores a known login, runs the refresh with a snapshot of it,
 * and leaves the outcome in the session and in a list of emitted events. Success must change both;
 * a failure must leave the session as it was, and only some failures emit an event.
 */
#include "services/account/token_refresh.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "fakes/account_server.h"
#include "support/http/client.h"

namespace quenlow::services::account {
namespace {

namespace fake = fakes::account;

class TokenRefresh : public testing::Test {
 protected:
  // Resets the session to the old tokens on each call, so the rows of a table test do not affect
  // one another. The same snapshot is stored and passed on, so the two agree when the refresh
  // starts.
  std::optional<std::string> refresh(std::string base_url) {
    snapshot_ = {std::move(base_url), "old-access", "old-refresh", "alice"};
    session_.set(snapshot_);
    return refresh_server_token(client_, session_, emitter(), snapshot_);
  }

  records::EventEmitter emitter() {
    return [this](std::string_view event, std::string_view payload) {
      events_.push_back(std::string(event) + " " + std::string(payload));
    };
  }

  fakes::FakeServer server_;
  http::Client client_;
  AccountSession session_;
  ServerAuth snapshot_;
  std::vector<std::string> events_;
};

TEST_F(TokenRefresh, StoresBothNewTokensAndTellsTheFrontEnd) {
  fake::add_refresh(server_, fake::refresh_answer("new-access", "new-refresh"));
  EXPECT_EQ(refresh(server_.base_url() + "//"), std::optional<std::string>("new-access"));
  const auto stored = session_.get();
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->token, "new-access");
  EXPECT_EQ(stored->refresh_token, "new-refresh");
  EXPECT_EQ(stored->username, "alice");
  EXPECT_EQ(events_, (std::vector<std::string>{
                         R"(auth:refreshed {"refreshToken":"new-refresh","token":"new-access"})"}));
  const auto requests = server_.requests();
  ASSERT_EQ(requests.size(), 1U);
  EXPECT_EQ(requests[0].path, "/api/auth/refresh");
  EXPECT_EQ(requests[0].body, R"({"refreshToken":"old-refresh"})");
  EXPECT_EQ(requests[0].header("Content-Type"), "application/json");
  // The refresh token travels in the body alone; the old access token is not sent along.
  EXPECT_FALSE(requests[0].header("Authorization"));
}

TEST_F(TokenRefresh, KeepsTheOldRefreshTokenWhenTheAnswerHasNone) {
  fake::add_refresh(server_, fake::refresh_answer("new-access"));
  EXPECT_EQ(refresh(server_.base_url()), std::optional<std::string>("new-access"));
  EXPECT_EQ(session_.get()->refresh_token, "old-refresh");
  EXPECT_EQ(events_, (std::vector<std::string>{
                         R"(auth:refreshed {"refreshToken":"old-refresh","token":"new-access"})"}));
}

TEST_F(TokenRefresh, FailuresLeaveTheSessionAlone) {
  struct Case {
    fakes::ScriptedResponse response;
    std::vector<std::string> events;
  };
  // A 401 or 400 refuses the refresh token and is announced to the front end. A 500 and the
  // unusable 200 answers stay silent: a token that is a number, one outside data, and a body that
  // is not JSON.
  const std::vector<Case> cases = {
      {fakes::ScriptedResponse::json(401, "{}"), {"auth:refresh_failed null"}},
      {fakes::ScriptedResponse::json(400, "{}"), {"auth:refresh_failed null"}},
      {fakes::ScriptedResponse::json(500, "{}"), {}},
      {fakes::ScriptedResponse::json(200, R"({"data":{"token":5}})"), {}},
      {fakes::ScriptedResponse::json(200, R"({"token":"x"})"), {}},
      {fakes::ScriptedResponse::text(200, "not json"), {}},
  };
  for (const Case& row : cases) {
    fakes::FakeServer server;
    fake::add_refresh(server, row.response);
    // events_ belongs to the fixture, so it is emptied for each row.
    events_.clear();
    EXPECT_EQ(refresh(server.base_url()), std::nullopt) << row.response.body;
    EXPECT_EQ(session_.get()->token, "old-access");
    EXPECT_EQ(events_, row.events) << row.response.status;
  }
}

TEST_F(TokenRefresh, AServerThatCannotBeReachedGivesNothingQuietly) {
  // Takes the address of a fake that is destroyed at the end of the block, so nothing listens
  // there when the refresh runs.
  std::string base_url;
  {
    fakes::FakeServer gone;
    base_url = gone.base_url();
  }
  EXPECT_EQ(refresh(base_url), std::nullopt);
  EXPECT_TRUE(events_.empty());
}

}  // namespace
}  // namespace quenlow::services::account
