// The account client against the loopback account-server fake.
#include "services/account/account_client.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "fakes/account_server.h"
#include "services/account/upstream_error.h"
#include "support/http/client.h"

namespace quenlow::services::account {
namespace {

namespace fake = fakes::account;

// The clients made here share session_ by pointer, so a test can clear the session after building
// a client, or read back what a refresh stored.
class AccountClientTest : public ::testing::Test {
 protected:
  // Overwrites session_ before building the client, so each call starts again from token-1 and
  // refresh-1. The emitter captures this, so the client must not outlive the fixture.
  AccountClient client_for(std::string base_url) {
    session_->set({std::move(base_url), "token-1", "refresh-1", "alice"});
    return AccountClient(session_, std::make_shared<const http::Client>(),
                         [this](std::string_view event, std::string_view payload) {
                           events_.push_back(std::string(event) + " " + std::string(payload));
                         });
  }

  // A whole POST of `body` to the inference endpoint: its 2xx body, or the failure's text.
  std::string post(const AccountClient& client, std::string body) {
    // Turning the failure into text lets one EXPECT_EQ cover both outcomes; an exception of
    // another type still escapes and fails the test.
    try {
      return client.post({kInferenceChatPath, std::move(body)});
    } catch (const AccountError& error) {
      return std::string("error: ") + error.what();
    }
  }

  std::shared_ptr<AccountSession> session_ = std::make_shared<AccountSession>();
  std::vector<std::string> events_;
  fakes::FakeServer server_;
};

TEST_F(AccountClientTest, PostsJsonWithTheBearerOfTheSession) {
  fake::add_inference(server_, fakes::ScriptedResponse::json(200, R"({"ok":true})"));
  // The base ends in two slashes, yet the recorded path must equal kInferencePath, so the client
  // has to trim them before joining.
  EXPECT_EQ(post(client_for(server_.base_url() + "//"), R"({"model":"m"})"), R"({"ok":true})");
  const auto requests = server_.requests();
  ASSERT_EQ(requests.size(), 1U);
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].path, fake::kInferencePath);
  EXPECT_EQ(requests[0].header("Authorization"), "Bearer token-1");
  EXPECT_EQ(requests[0].header("Content-Type"), "application/json");
  EXPECT_EQ(requests[0].body, R"({"model":"m"})");
}

// The call goes out with token-1, gets a 401, refreshes, and goes out again with token-2 and the
// same body: three requests in that order.
TEST_F(AccountClientTest, ResendsOnceAfterA401WhenTheRefreshGivesAToken) {
  fake::add_inference(server_, fakes::ScriptedResponse::json(401, R"({"msg":"expired"})"));
  fake::add_inference(server_, fakes::ScriptedResponse::json(200, R"({"ok":1})"));
  fake::add_refresh(server_, fake::refresh_answer("token-2"));
  std::vector<std::string> watched;
  AccountCall call{kInferenceChatPath, R"({"model":"m"})"};
  call.before_send = [&](std::string_view url) { watched.push_back(std::string(url)); };
  call.on_first_status = [&](int status) { watched.push_back(std::to_string(status)); };
  EXPECT_EQ(client_for(server_.base_url()).post(call), R"({"ok":1})");
  // Two sends reach the inference endpoint, but each hook fires once: the URL before the first
  // send, then the first status, 401. The 200 of the resend is not reported.
  EXPECT_EQ(watched, (std::vector<std::string>{server_.url(fake::kInferencePath), "401"}));
  const auto requests = server_.requests();
  ASSERT_EQ(requests.size(), 3U);
  EXPECT_EQ(requests[0].header("Authorization"), "Bearer token-1");
  EXPECT_EQ(requests[1].path, fake::kRefreshPath);
  EXPECT_EQ(requests[2].header("Authorization"), "Bearer token-2");
  EXPECT_EQ(requests[2].body, R"({"model":"m"})");
  EXPECT_EQ(session_->get()->token, "token-2");
  // The scripted refresh answer gives only an access token, so the event repeats refresh-1 next to
  // token-2.
  EXPECT_EQ(events_, (std::vector<std::string>{
                         R"(auth:refreshed {"refreshToken":"refresh-1","token":"token-2"})"}));
}

TEST_F(AccountClientTest, MapsStatusesThatStayUnsuccessful) {
  struct Case {
    std::vector<int> statuses;
    bool refresh_gives_token;
    int status;  // the one whose text the failure carries
    std::size_t inference_requests;
  };
  // The first row is refused again after a successful refresh and stops at two sends. In the
  // second the refresh itself fails, so nothing is resent. 500 and 404 are sent once even though a
  // refresh would give a token.
  const std::vector<Case> cases = {
      {{401, 401}, true, 401, 2},
      {{401}, false, 401, 1},
      {{500}, true, 500, 1},
      {{404}, true, 404, 1},
  };
  for (const auto& c : cases) {
    // A fresh server for each row keeps scripted answers and recorded requests out of the next
    // row's count.
    fakes::FakeServer server;
    for (int status : c.statuses) {
      fake::add_inference(server, fakes::ScriptedResponse::text(status, "denied"));
    }
    fake::add_refresh(server, c.refresh_gives_token ? fake::refresh_answer("token-2")
                                                    : fakes::ScriptedResponse::json(500, "{}"));
    const std::string expected =
        "error: " + map_upstream_error(static_cast<std::uint16_t>(c.status), "denied");
    EXPECT_EQ(post(client_for(server.base_url()), "{}"), expected) << c.status;
    // The server records the refresh requests too, so only those to the inference path are
    // counted.
    std::size_t inference = 0;
    for (const auto& request : server.requests()) {
      inference += request.path == fake::kInferencePath ? 1 : 0;
    }
    EXPECT_EQ(inference, c.inference_requests) << expected;
  }
}

TEST_F(AccountClientTest, FailsWithoutLoginAndOnTransportErrors) {
  const AccountClient signed_out(nullptr, nullptr, nullptr);
  EXPECT_EQ(post(signed_out, "{}"), "error: 未登录，请先登录账号");
  // The client is built while signed in and the session is cleared afterwards, so the login check
  // has to happen when the call is made.
  const AccountClient cleared = client_for(server_.base_url());
  session_->clear();
  try {
    cleared.post({kInferenceChatPath, "{}"});
    FAIL() << "no error";
  } catch (const AccountError& error) {
    EXPECT_EQ(error.kind(), AccountError::Kind::kSignedOut);
  }
  EXPECT_TRUE(server_.requests().empty());

  // Port 1 on loopback has no listener.
  const std::string refused = post(client_for("http://127.0.0.1:1"), "{}");
  EXPECT_TRUE(refused.starts_with("error: 请求服务端失败: ")) << refused;
  EXPECT_GT(refused.size(), std::string("error: 请求服务端失败: ").size());
}

TEST_F(AccountClientTest, ACancelledCallEndsAsCancelled) {
  // A good answer is scripted so that an ignored cancellation would reach FAIL instead of ending
  // in some other error.
  fake::add_inference(server_, fakes::ScriptedResponse::json(200, "{}"));
  runtime::CancellationToken cancelled;
  cancelled.cancel();
  try {
    client_for(server_.base_url()).open({kInferenceChatPath, "{}"}, cancelled);
    FAIL() << "no error";
  } catch (const AccountError& error) {
    EXPECT_TRUE(error.is_cancelled());
  }
}

TEST(AccountUrl, DropsTrailingSlashes) {
  EXPECT_EQ(account_url("https://a.example", kInferenceChatPath),
            "https://a.example/api/inference/chat");
  EXPECT_EQ(account_url("https://a.example///", kInferenceChatPath),
            "https://a.example/api/inference/chat");
  EXPECT_EQ(account_url("", kInferenceChatPath), "/api/inference/chat");
}

}  // namespace
}  // namespace quenlow::services::account
