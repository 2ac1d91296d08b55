// The model's client against the loopback account-server fake: the typed request written once
// and posted with the call's options, and the one reader of the first choice's content.
#include "services/account/inference_client.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "fakes/account_server.h"
#include "support/http/client.h"
#include "support/http/response_stream.h"

namespace quenlow::services::account {
namespace {

namespace fake = fakes::account;

class InferenceClientTest : public ::testing::Test {
 protected:
  // Runs after the members below are initialised: client_ already holds the session_ pointer by
  // then and sees the login set here. The slash added to the base must not show up in the request
  // path.
  InferenceClientTest() { session_->set({server_.base_url() + "/", "tok", "refresh", "bo"}); }

  fakes::FakeServer server_;
  std::shared_ptr<AccountSession> session_ = std::make_shared<AccountSession>();
  InferenceClient client_{AccountClient(session_, std::make_shared<const http::Client>(), nullptr)};
  records::Conversation messages_ = {records::user_message("hi")};
};

TEST_F(InferenceClientTest, WritesTheBodyOnceAndShowsItBeforeTheSend) {
  fake::add_media(server_, fake::whole_answer("ok"));
  std::vector<std::string> seen;
  // The path is set for this call, so the request goes to the chat completions route rather than
  // the inference one.
  InferenceCall call{.path = fake::kChatCompletionsPath, .refresh_on_401 = false};
  call.before_send = [&seen](std::string_view url, std::string_view body) {
    seen.push_back(std::string(url));
    seen.push_back(std::string(body));
  };
  // The two nullopt fields must be left out of the body altogether, not written as null, while
  // stream is written even when false.
  const std::string body = client_.post({.messages = messages_,
                                         .model = "m",
                                         .max_tokens = std::nullopt,
                                         .stream = false,
                                         .temperature = std::nullopt},
                                        call);
  EXPECT_EQ(first_choice_content(body), "ok");
  const std::string sent = R"({"messages":[{"content":"hi","role":"user"}],"model":"m",)"
                           R"("stream":false})";
  // The hook gets the very bytes that are sent: the same string is compared here and with the
  // recorded request, so the body cannot be built a second time in another form.
  EXPECT_EQ(seen, (std::vector<std::string>{server_.url(fake::kChatCompletionsPath), sent}));
  ASSERT_EQ(server_.requests().size(), 1U);
  EXPECT_EQ(server_.requests()[0].body, sent);
  EXPECT_EQ(server_.requests()[0].header("Authorization"), "Bearer tok");
}

TEST_F(InferenceClientTest, OpenLeavesAFailedStatusToTheCallerAndPostMapsIt) {
  // One scripted 429 serves both calls below. open hands it back as a response with its status,
  // while post throws kUpstream with text mapped from the same answer.
  fake::add_inference(server_, fake::status_answer(429, "busy"));
  http::ResponseStream response = client_.open({.messages = messages_, .model = "m"}, {});
  EXPECT_EQ(response.status(), 429);
  try {
    client_.post({.messages = messages_, .model = "m"}, {});
    ADD_FAILURE() << "no error";
  } catch (const AccountError& error) {
    EXPECT_EQ(error.kind(), AccountError::Kind::kUpstream);
    EXPECT_STREQ(error.what(), "busy");
  }
}

TEST(FirstChoiceContent, ReadsOnlyAStringOfTheFirstChoice) {
  // The first row has two choices and yields " a ", untrimmed and without the second. Content
  // given as parts, a null message, choices that are an object and a body that does not parse all
  // give nullopt instead of throwing.
  const std::pair<std::string, std::optional<std::string>> cases[] = {
      {R"({"choices":[{"message":{"content":" a "}},{"message":{"content":"b"}}]})", " a "},
      {R"({"choices":[{"message":{"content":""}}]})", ""},
      {R"({"choices":[{"message":{"content":[{"text":"a"}]}}]})", std::nullopt},
      {R"({"choices":[{"message":null}]})", std::nullopt},
      {R"({"choices":[]})", std::nullopt},
      {R"({"choices":{"message":{"content":"a"}}})", std::nullopt},
      {R"([1])", std::nullopt},
      {"not json", std::nullopt},
  };
  for (const auto& [body, content] : cases) EXPECT_EQ(first_choice_content(body), content) << body;
}

}  // namespace
}  // namespace quenlow::services::account
