// A prompt answered whole by the inference endpoint, against the loopback account-server fake.
#include "services/account/whole_completion.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "fakes/account_server.h"
#include "support/http/client.h"

namespace quenlow::services::account {
namespace {

namespace fake = fakes::account;
using namespace std::chrono_literals;

// Signs in with a base that ends in three slashes, so each request made through this fixture also
// depends on the trimming of the base.
class WholeCompletionTest : public ::testing::Test {
 protected:
  WholeCompletionTest() { session_->set({server_.base_url() + "///", "tok", "refresh", "bo"}); }

  // The reply's text, or "error: " and the failure's text.
  std::string ask(WholeCompletion request = {"tier:extreme", "hello", 8000}) {
    // Only AccountError is turned into text, so the failure table can compare plain strings and
    // any other exception fails the test.
    try {
      return request_whole_completion(client_, request);
    } catch (const AccountError& error) {
      return std::string("error: ") + error.what();
    }
  }

  fakes::FakeServer server_;
  std::shared_ptr<AccountSession> session_ = std::make_shared<AccountSession>();
  AccountClient client_{session_, std::make_shared<const http::Client>(), nullptr};
};

TEST_F(WholeCompletionTest, SendsOneUserMessageWithoutStreaming) {
  fake::add_completion(server_, "  the answer\n");
  EXPECT_EQ(ask(), "  the answer\n");  // unchanged, not trimmed
  const auto requests = server_.requests();
  ASSERT_EQ(requests.size(), 1U);
  EXPECT_EQ(requests[0].path, "/api/inference/chat");  // one "/" whatever the base ends with
  EXPECT_EQ(requests[0].header("Authorization"), "Bearer tok");
  // The whole body is compared as text, so the order of its keys and the absence of further fields
  // are part of the check.
  EXPECT_EQ(requests[0].body,
            R"({"max_tokens":8000,"messages":[{"content":"hello","role":"user"}],)"
            R"("model":"tier:extreme","stream":false})");
}

TEST_F(WholeCompletionTest, AnEmptyContentIsAnAnswer) {
  fake::add_completion(server_, "");
  EXPECT_EQ(ask(), "");
}

// One row of the failure table: name becomes the suffix of the test's name, and expected is the
// text that ask returns.
struct FailureCase {
  std::string name;
  fakes::ScriptedResponse response;
  std::string expected;
};

// Adds the table's parameter to the fixture, so each row gets its own server and session.
class WholeCompletionFailure : public WholeCompletionTest,
                               public ::testing::WithParamInterface<FailureCase> {};

TEST_P(WholeCompletionFailure, AnswersTheFailureText) {
  fake::add_inference(server_, GetParam().response);
  // A working refresh is on offer, so the single request counted below shows that the 401 row did
  // not use it.
  fake::add_refresh(server_, fake::refresh_answer("new"));
  EXPECT_EQ(ask(), GetParam().expected);
  // Never refreshed, never sent twice.
  EXPECT_EQ(server_.requests().size(), 1U);
}

// An answer whose connection ends in the middle of the JSON string "par". It must be reported as
// an answer without content, not as a failed send.
fakes::ScriptedResponse cut_off_body() {
  fakes::ScriptedResponse response;
  response.headers = {{"Content-Type", "application/json"}};
  fakes::BodyWrite start;
  start.data = R"({"choices":[{"message":{"content":"par)";
  response.writes = {start};
  response.cut_off = true;
  return response;
}

// The 401 and 599 rows give the status line's text and leave the body out. The other rows reach
// the reader of the content and end in the same message, whatever keeps it from finding a string.
// The lambda's names must be unique and hold only letters, digits and underscores, as GoogleTest
// requires.
INSTANTIATE_TEST_SUITE_P(
    Replies, WholeCompletionFailure,
    ::testing::Values(
        FailureCase{"Unauthorized", fake::status_answer(401, "expired"),
                    "error: 服务端返回 401 Unauthorized"},
        FailureCase{"UnknownStatus", fakes::ScriptedResponse::text(599, "x"),
                    "error: 服务端返回 599 <unknown status code>"},
        FailureCase{"ContentAsParts",
                    fake::whole_answer_with(nlohmann::json::array({{{"text", "a"}}})),
                    "error: 响应中无内容"},
        FailureCase{"NoChoices", fakes::ScriptedResponse::json(200, R"({"choices":[]})"),
                    "error: 响应中无内容"},
        FailureCase{"NotJson", fakes::ScriptedResponse::text(200, "hello"), "error: 响应中无内容"},
        FailureCase{"BodyCutOff", cut_off_body(), "error: 响应中无内容"}),
    [](const auto& row) { return row.param.name; });

TEST_F(WholeCompletionTest, SignedOutSendsNothing) {
  session_->clear();
  EXPECT_EQ(ask(), "error: 未登录，请先登录账号");
  EXPECT_TRUE(server_.requests().empty());
}

TEST_F(WholeCompletionTest, AServerThatDoesNotAnswerInTimeIsASendFailure) {
  fakes::ScriptedResponse slow = fake::whole_answer("late");
  // The answer comes after 5 s. Of the two limits in the request below, 10 s would let it through,
  // so it is the 300 ms one that must end the call.
  slow.delay = 5s;
  fake::add_inference(server_, slow);
  const std::string answer = ask({"tier:extreme", "hello", 10, 10'000ms, 300ms});
  EXPECT_TRUE(answer.starts_with("error: 请求服务端失败: ")) << answer;
}

}  // namespace
}  // namespace quenlow::services::account
