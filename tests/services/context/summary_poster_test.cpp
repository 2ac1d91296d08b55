/*
 * Checks the function that posts a summary request over HTTP, against a scripted local server. The
 * poster asks for a base URL, a token and a refresh function, sends the body, and hands back
 * either the reply text or a failure with a message. One test drives it through
 * compact_chat_context with a real database, and the others call it directly for the 401 resend,
 * failing statuses, a missing login and a refused connection. The server replays its scripted
 * responses in the order they were added and records the requests that the assertions read.
 */
#include "services/context/summary_poster.h"

#include <gtest/gtest.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "db/init/init_db.h"
#include "db/queries.h"
#include "db/test_support.h"
#include "fakes/fake_server.h"
#include "services/context/compaction_store.h"
#include "support/http/client.h"
#include "support/json/json.h"

namespace quenlow::services::context {
namespace {

// Serves both as the route the scripted responses are added under and as the path the recorded
// request must show, so a wrongly joined URL fails the test.
constexpr const char* kPath = "/api/inference/chat";

// Builds a chat completion reply whose text sits at choices[0].message.content, the place the
// compaction takes its summary from.
std::string reply_with(const std::string& content) {
  return json::dump(json::Value{
      {"choices",
       json::Value::array({{{"message", {{"role", "assistant"}, {"content", content}}}}})}});
}

// Stands in for the status mapper. The prefix and the status in the result prove that a failure
// message went through the mapper with the right arguments.
std::string mapped(int status, std::string_view body) {
  return "mapped " + std::to_string(status) + ": " + std::string(body);
}

class SummaryPosterTest : public ::testing::Test {
 protected:
  // The access function returns token-1 on every call, so a request carrying another token can
  // only have got it from refresh. The refresh may be null for tests that expect no 401.
  SummaryPoster poster_for(std::string base_url,
                           std::function<std::optional<std::string>()> refresh) {
    return http_summary_poster(
        client_,
        [base_url = std::move(base_url), refresh = std::move(refresh)]() {
          return std::optional<InferenceAccess>(InferenceAccess{base_url, "token-1", refresh});
        },
        mapped);
  }

  std::shared_ptr<const http::Client> client_ = std::make_shared<const http::Client>();
  fakes::FakeServer server_;
};

TEST_F(SummaryPosterTest, CompactsAChatThroughOnePost) {
  server_.add("POST", kPath,
              fakes::ScriptedResponse::json(200, reply_with("摘要：用户要一个报告")));
  db::testing::TempDir dir;
  const db::Pool pool = db::init::init_db(dir.path());
  const db::Chat chat = db::queries::create_chat(pool, std::nullopt, std::nullopt, std::nullopt);
  // Ten messages of 4000 ASCII letters come to about 1000 tokens each, together more than the 8000
  // passed to the compaction below. Their sequences run from 100 to 109, apart from the loop
  // index, so a stored mark that held an index instead of a sequence would show up.
  for (int i = 0; i < 10; ++i) {
    db::queries::NewMessage message;
    message.message_id = "m" + std::to_string(i);
    message.chat_id = chat.id;
    message.sequence = 100 + i;
    message.role = i % 2 == 0 ? "user" : "assistant";
    message.parts =
        json::dump(json::Value::array({{{"type", "text"}, {"text", std::string(4000, 'm')}}}));
    db::queries::insert_message(pool, message);
  }
  PoolCompactionStore store(pool);
  std::vector<std::pair<std::string, CompactionResult>> events;
  // The two slashes added to the base URL must not reach the server: the recorded path is still
  // compared with kPath. The events vector is filled by the callback and later has to hold exactly
  // one entry.
  const auto outcome = compact_chat_context(
      store, poster_for(server_.base_url() + "//", nullptr),
      [&](const std::string& chat_id, const CompactionResult& result) {
        events.emplace_back(chat_id, result);
      },
      chat.id, "deepseek-v4-flash", 8000, true);

  // ASSERT ends the test here on a failure, since std::get on the wrong alternative would throw.
  ASSERT_TRUE(std::holds_alternative<CompactionResult>(outcome));
  EXPECT_EQ(std::get<CompactionResult>(outcome).kind, "success");
  const auto stored = db::queries::get_chat(pool, chat.id);
  // With sequences 100 to 109, a mark of 105 means six messages went into the summary and the
  // newest four, 106 to 109, stay as they are.
  EXPECT_EQ(stored->summary_seq, 105);  // the newest summarised message
  EXPECT_EQ(stored->context_summary, "摘要：用户要一个报告");
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].first, chat.id);
  EXPECT_EQ(events[0].second.kind, "success");

  const auto requests = server_.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].path, kPath);
  EXPECT_EQ(requests[0].header("Authorization"), "Bearer token-1");
  EXPECT_EQ(requests[0].header("Content-Type"), "application/json");
  ASSERT_TRUE(requests[0].json);
  EXPECT_EQ((*requests[0].json)["temperature"], 0.3);
  EXPECT_EQ((*requests[0].json)["max_tokens"], 4096);
  EXPECT_EQ((*requests[0].json)["stream"], false);
  EXPECT_EQ((*requests[0].json)["model"], "deepseek-v4-flash");
}

TEST_F(SummaryPosterTest, ResendsOnceAfterA401WhenTheRefreshGivesAToken) {
  // The first request gets the 401 and the second the 200, so the order of these two calls is the
  // scenario.
  server_.add("POST", kPath, fakes::ScriptedResponse::json(401, R"({"msg":"expired"})"));
  server_.add("POST", kPath, fakes::ScriptedResponse::json(200, reply_with("ok")));
  int refreshes = 0;
  const auto poster = poster_for(server_.base_url(), [&]() -> std::optional<std::string> {
    ++refreshes;
    return "token-2";
  });
  const auto answer = poster("{\"model\":\"m\"}");
  ASSERT_TRUE(std::holds_alternative<std::string>(answer));
  EXPECT_EQ(std::get<std::string>(answer), reply_with("ok"));
  EXPECT_EQ(refreshes, 1);
  const auto requests = server_.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].header("Authorization"), "Bearer token-1");
  EXPECT_EQ(requests[1].header("Authorization"), "Bearer token-2");
  // The resend must carry the same body as the first attempt, with only the token changed.
  EXPECT_EQ(requests[1].body, "{\"model\":\"m\"}");
}

TEST_F(SummaryPosterTest, MapsStatusesThatStayUnsuccessful) {
  // The statuses are scripted in order, and requests is the number of posts the server must have
  // seen by the end.
  struct Case {
    std::vector<int> statuses;
    bool refresh_gives_token;
    std::string message;
    std::size_t requests;
  };
  // Only a 401 leads to a resend, and only once: a second 401 is reported although the refresh
  // would give another token. The 500 and 404 rows have a token on offer too, yet stop after one
  // request.
  const std::vector<Case> cases = {
      {{401, 401}, true, "mapped 401: denied", 2},
      {{401}, false, "mapped 401: denied", 1},
      {{500}, true, "mapped 500: denied", 1},
      {{404}, true, "mapped 404: denied", 1},
  };
  for (const auto& c : cases) {
    // A new server for each row starts with no recorded requests and no leftover responses, so the
    // counts of one row cannot leak into the next.
    fakes::FakeServer server;
    for (int status : c.statuses) {
      server.add("POST", kPath, fakes::ScriptedResponse::text(status, "denied"));
    }
    const auto poster = poster_for(server.base_url(), [&]() -> std::optional<std::string> {
      if (!c.refresh_gives_token) return std::nullopt;
      return "token-2";
    });
    const auto answer = poster("{}");
    ASSERT_TRUE(std::holds_alternative<CompactionFailure>(answer)) << c.message;
    EXPECT_EQ(std::get<CompactionFailure>(answer).message, c.message);
    EXPECT_EQ(server.requests().size(), c.requests) << c.message;
  }
}

TEST_F(SummaryPosterTest, FailsWithoutLoginAndOnTransportErrors) {
  // An access function that returns an empty optional means nobody is logged in, and the poster
  // answers with a fixed message instead of a mapped status.
  const auto logged_out = http_summary_poster(
      client_, [] { return std::optional<InferenceAccess>(); }, mapped);
  const auto no_login = logged_out("{}");
  ASSERT_TRUE(std::holds_alternative<CompactionFailure>(no_login));
  EXPECT_EQ(std::get<CompactionFailure>(no_login).message, "未登录，请先登录账号");
  EXPECT_TRUE(server_.requests().empty());

  // Port 1 on loopback has no listener.
  const auto refused = poster_for("http://127.0.0.1:1", nullptr)("{}");
  ASSERT_TRUE(std::holds_alternative<CompactionFailure>(refused));
  EXPECT_TRUE(std::get<CompactionFailure>(refused).message.starts_with("请求服务端失败: "))
      << std::get<CompactionFailure>(refused).message;
  // The message has to be longer than its prefix, so the cause of the transport error must follow
  // it.
  EXPECT_GT(std::get<CompactionFailure>(refused).message.size(),
            std::string("请求服务端失败: ").size());
}

TEST(InferenceChatUrlTest, DropsTrailingSlashes) {
  EXPECT_EQ(inference_chat_url("https://a.example"), "https://a.example/api/inference/chat");
  EXPECT_EQ(inference_chat_url("https://a.example///"), "https://a.example/api/inference/chat");
  // An empty base gives the bare path, so stripping slashes has to cope with a string that has no
  // last character.
  EXPECT_EQ(inference_chat_url(""), "/api/inference/chat");
}

}  // namespace
}  // namespace quenlow::services::context
