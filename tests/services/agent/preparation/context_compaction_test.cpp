/*
 * Checks how a long chat is shortened: the oldest messages are summarised by one model request,
 * and the summary is stored with the sequence number it reaches. The fixture fills a chat with ten
 * equal messages, so the window size alone decides whether there is anything to do. Most tests go
 * through an AgentEnvironment and compare three traces of a run: the requests at the fake server,
 * the emitted events and the chat row. The last test joins the store, the account poster and an
 * event callback by hand.
 */
#include "services/agent/preparation/context_compaction.h"

#include <gtest/gtest.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "db/init/init_db.h"
#include "db/queries.h"
#include "db/test_support.h"
#include "fakes/account_server.h"
#include "services/agent/loop_fixture.h"
#include "services/context/compaction_result.h"
#include "services/context/compaction_store.h"
#include "support/http/client.h"
#include "support/json/json.h"

namespace quenlow::services::agent {
namespace {

namespace fake = fakes::account;
using context::CompactionError;
using context::CompactionResult;

// Ten stored rows of 1008 estimated tokens each (16000 + 10080 in all).
constexpr std::uint64_t kSmallWindow = 8000;     // the six oldest rows are summarised
// 40 % of this window is 102400 tokens, and the chat fills only about 10 % of it.
constexpr std::uint64_t kLargeWindow = 256'000;  // 26080 is under 40 % of it

// Members are initialised in declaration order, so env_ comes last: it takes the pool, the session
// and an emitter tied to events_.
class ContextCompaction : public ::testing::Test {
 protected:
  ContextCompaction() {
    session_->set({server_.base_url() + "/", "access-1", "refresh-1", "alice"});
    // Sequences run from 0 to 9, with user messages on the even numbers and assistant messages on
    // the odd ones.
    for (std::int32_t i = 0; i < 10; ++i) {
      db::queries::NewMessage message;
      message.message_id = "m" + std::to_string(i);
      message.chat_id = chat_id_;
      message.sequence = i;
      message.role = i % 2 == 0 ? "user" : "assistant";
      message.parts =
          json::dump(json::Value::array({{{"type", "text"}, {"text", std::string(4000, 'x')}}}));
      db::queries::insert_message(pool_, message);
    }
  }

  // A CompactionError is reported as a test failure here. A run that merely failed, say on a
  // refused login, still comes back as a CompactionResult of kind "failure", so tests for failures
  // can use this helper too.
  CompactionResult compact(std::uint64_t window, bool is_auto) {
    auto outcome = compact_chat_context(env_, chat_id_, "deepseek-v4-flash", window, is_auto);
    if (auto* error = std::get_if<CompactionError>(&outcome)) {
      ADD_FAILURE() << error->message;
      return {};
    }
    return std::get<CompactionResult>(outcome);
  }

  // Builds the expected payload from the returned result, which proves that event and return value
  // agree but not what the JSON looks like; the noop test spells that out.
  std::string payload_of(const CompactionResult& result) const {
    return json::write(context::context_compacted_event(chat_id_, result));
  }

  std::vector<std::string> event_names() const {
    std::vector<std::string> names;
    for (const auto& event : events_.all()) names.push_back(event.name);
    return names;
  }

  db::testing::TempDir dir_;
  db::Pool pool_ = db::init::init_db(dir_.path());
  std::string chat_id_ =
      db::queries::create_chat(pool_, std::nullopt, std::nullopt, std::nullopt).id;
  fakes::FakeServer server_;
  std::shared_ptr<services::account::AccountSession> session_ =
      std::make_shared<services::account::AccountSession>();
  testing::EventLog events_;
  // The values are positional and must follow the field order of AgentEnvironment. The HTTP client
  // is the one that a later test sets to null.
  AgentEnvironment env_{pool_,
                        session_,
                        nullptr,
                        events_.emitter(),
                        nullptr,
                        std::nullopt,
                        std::make_shared<const http::Client>(),
                        nullptr,
                        nullptr,
                        nullptr,
                        nullptr};
};

TEST_F(ContextCompaction, SummarisesThroughOnePostAndStoresTheSummary) {
  // The spaces and the newline around the answer are there to be trimmed; the stored summary below
  // has neither.
  fake::add_inference(server_, fake::whole_answer("  摘要：用户要一个报告\n"));
  const CompactionResult result = compact(kSmallWindow, true);
  EXPECT_EQ(result.kind, "success");
  EXPECT_TRUE(result.is_auto);

  const auto requests = server_.requests();
  ASSERT_EQ(requests.size(), 1U);
  EXPECT_EQ(requests[0].path, fake::kInferencePath);
  EXPECT_EQ(requests[0].header("Authorization"), "Bearer access-1");
  ASSERT_TRUE(requests[0].json);
  EXPECT_EQ((*requests[0].json)["model"], "deepseek-v4-flash");
  EXPECT_EQ((*requests[0].json)["stream"], false);
  EXPECT_EQ((*requests[0].json)["temperature"], 0.3);
  EXPECT_EQ((*requests[0].json)["max_tokens"], 4096);

  const auto chat = db::queries::get_chat(pool_, chat_id_);
  ASSERT_TRUE(chat);
  // The six oldest rows have sequences 0 to 5, so 5 is the last one the summary covers; rows 6 to
  // 9 stay outside it.
  EXPECT_EQ(chat->summary_seq, 5);
  EXPECT_EQ(chat->context_summary, "摘要：用户要一个报告");
  EXPECT_EQ(events_.payloads("agent:context_compacted"),
            std::vector<std::string>{payload_of(result)});
  EXPECT_EQ(event_names(), std::vector<std::string>{"agent:context_compacted"});
}

TEST_F(ContextCompaction, AManualRunUnderFortyPercentIsANoopWithItsEvent) {
  // A run started by hand that finds too little to compact still sends its event, with equal token
  // counts before and after, but asks the model nothing and leaves the chat at -1, its state
  // without a summary.
  const CompactionResult result = compact(kLargeWindow, false);
  EXPECT_EQ(result.kind, "noop");
  EXPECT_TRUE(server_.requests().empty());
  EXPECT_EQ(events_.payloads("agent:context_compacted"),
            std::vector<std::string>{
                R"({"auto":false,"chat_id":")" + chat_id_ +
                R"(","error":null,"freed_percent":0.0,"kind":"noop","new_tokens":26080,)"
                R"("original_tokens":26080})"});
  EXPECT_EQ(db::queries::get_chat(pool_, chat_id_)->summary_seq, -1);
}

TEST_F(ContextCompaction, A401IsRefreshedOnceAndResentWithTheNewBearer) {
  // Answers are used up in the order they are added: the 401 meets the first post, the summary the
  // one sent again after the refresh.
  fake::add_inference(server_, fake::status_answer(401, "expired"));
  fake::add_inference(server_, fake::whole_answer("摘要"));
  fake::add_refresh(server_, fake::refresh_answer("access-2", "refresh-2"));
  EXPECT_EQ(compact(kSmallWindow, true).kind, "success");

  const auto requests = server_.requests();
  ASSERT_EQ(requests.size(), 3U);
  EXPECT_EQ(requests[0].header("Authorization"), "Bearer access-1");
  EXPECT_EQ(requests[1].path, fake::kRefreshPath);
  EXPECT_EQ(requests[1].body, R"({"refreshToken":"refresh-1"})");
  EXPECT_EQ(requests[2].path, fake::kInferencePath);
  EXPECT_EQ(requests[2].header("Authorization"), "Bearer access-2");
  // Only the bearer changes on the second try; the body has to be identical.
  EXPECT_EQ(requests[2].body, requests[0].body);
  EXPECT_EQ(events_.payloads("auth:refreshed"),
            std::vector<std::string>{R"({"refreshToken":"refresh-2","token":"access-2"})"});
  // The new token is kept in the shared session, so later requests start with it.
  EXPECT_EQ(session_->get()->token, "access-2");
  EXPECT_EQ(db::queries::get_chat(pool_, chat_id_)->context_summary, "摘要");
}

TEST_F(ContextCompaction, FailuresCarryTheAccountServerTexts) {
  // inference and refresh script the server's answers for one case; error and events are what the
  // run must return and emit, in that order of events.
  struct Case {
    std::string name;
    bool signed_in;
    std::vector<fakes::ScriptedResponse> inference;
    std::vector<fakes::ScriptedResponse> refresh;
    std::string error;
    std::vector<std::string> events;
  };
  // The text depends on where it fails: a 503 and a refused refresh give fixed wording, while a
  // 401 after a successful refresh passes on the server's own message. In that case auth:refreshed
  // is still emitted ahead of the failure.
  const std::vector<Case> cases = {
      {"signed out", false, {}, {}, "未登录，请先登录账号", {"agent:context_compacted"}},
      {"refresh refused",
       true,
       {fake::status_answer(401)},
       {fakes::ScriptedResponse::json(401, "{}")},
       "登录已过期，请重新登录",
       {"auth:refresh_failed", "agent:context_compacted"}},
      {"second 401",
       true,
       {fake::status_answer(401), fake::status_answer(401, "会话失效")},
       {fake::refresh_answer("access-2")},
       "会话失效",
       {"auth:refreshed", "agent:context_compacted"}},
      {"unavailable",
       true,
       {fake::status_answer(503)},
       {},
       "模型服务暂时不可用，请稍后重试",
       {"agent:context_compacted"}},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    // A new server for each case keeps unused answers from leaking into the next. The chat can be
    // shared because a failed run leaves its rows and summary untouched, as the last check of the
    // loop confirms.
    fakes::FakeServer server;
    for (const auto& response : row.inference) fake::add_inference(server, response);
    for (const auto& response : row.refresh) fake::add_refresh(server, response);
    testing::EventLog events;
    auto session = std::make_shared<services::account::AccountSession>();
    if (row.signed_in) session->set({server.base_url(), "access-1", "refresh-1", "alice"});
    env_.session = session;
    // The emitter points at this pass's log, which is gone after the pass, so it has to be
    // replaced before compact() runs again.
    env_.emit = events.emitter();

    const CompactionResult result = compact(kSmallWindow, true);
    EXPECT_EQ(result.kind, "failure");
    EXPECT_EQ(result.error, row.error);
    std::vector<std::string> names;
    for (const auto& event : events.all()) names.push_back(event.name);
    EXPECT_EQ(names, row.events);
    EXPECT_EQ(events.payloads("agent:context_compacted"),
              std::vector<std::string>{payload_of(result)});
    EXPECT_EQ(db::queries::get_chat(pool_, chat_id_)->summary_seq, -1);
  }
}

// A missing session gives the same text as a signed-out one, and it is noticed before anything is
// sent. The second half reuses the chat, which the failure left ready to compact.
TEST_F(ContextCompaction, FailsWithoutASessionAndWorksWithoutAClient) {
  env_.session = nullptr;
  const CompactionResult signed_out = compact(kSmallWindow, true);
  EXPECT_EQ(signed_out.kind, "failure");
  EXPECT_EQ(signed_out.error, "未登录，请先登录账号");
  EXPECT_TRUE(server_.requests().empty());

  fake::add_inference(server_, fake::whole_answer("摘要"));
  env_.session = session_;
  env_.http = nullptr;  // a client with default settings
  EXPECT_EQ(compact(kSmallWindow, true).kind, "success");
  EXPECT_EQ(server_.requests().size(), 1U);
}

TEST(AccountSummaryPoster, CompactsAChatThroughOnePost) {
  fakes::FakeServer server;
  fake::add_inference(server, fake::whole_answer("摘要：用户要一个报告"));
  db::testing::TempDir dir;
  const db::Pool pool = db::init::init_db(dir.path());
  const db::Chat chat = db::queries::create_chat(pool, std::nullopt, std::nullopt, std::nullopt);
  for (int i = 0; i < 10; ++i) {
    db::queries::NewMessage message;
    message.message_id = "m" + std::to_string(i);
    message.chat_id = chat.id;
    // Starting at 100 separates a sequence number from a count: the six oldest messages are 100 to
    // 105, so the stored value must be 105, not 5 or 6.
    message.sequence = 100 + i;
    message.role = i % 2 == 0 ? "user" : "assistant";
    message.parts =
        json::dump(json::Value::array({{{"type", "text"}, {"text", std::string(4000, 'm')}}}));
    db::queries::insert_message(pool, message);
  }
  auto session = std::make_shared<services::account::AccountSession>();
  // Two trailing slashes on the base address must not show up in the path that the server records
  // below.
  session->set({server.base_url() + "//", "token-1", "refresh-1", "alice"});
  context::PoolCompactionStore store(pool);
  std::vector<std::pair<std::string, CompactionResult>> events;
  // With this entry point the caller supplies the storage, the poster and the event callback, so
  // no AgentEnvironment is needed.
  const auto outcome = context::compact_chat_context(
      store, account_summary_poster(services::account::AccountClient(session, nullptr, nullptr)),
      [&](const std::string& chat_id, const CompactionResult& result) {
        events.emplace_back(chat_id, result);
      },
      chat.id, "deepseek-v4-flash", 8000, true);

  ASSERT_TRUE(std::holds_alternative<CompactionResult>(outcome));
  EXPECT_EQ(std::get<CompactionResult>(outcome).kind, "success");
  const auto stored = db::queries::get_chat(pool, chat.id);
  EXPECT_EQ(stored->summary_seq, 105);  // the newest summarised message
  EXPECT_EQ(stored->context_summary, "摘要：用户要一个报告");
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].first, chat.id);
  EXPECT_EQ(events[0].second.kind, "success");

  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].path, fake::kInferencePath);
  EXPECT_EQ(requests[0].header("Authorization"), "Bearer token-1");
  EXPECT_EQ(requests[0].header("Content-Type"), "application/json");
  ASSERT_TRUE(requests[0].json);
  EXPECT_EQ((*requests[0].json)["temperature"], 0.3);
  EXPECT_EQ((*requests[0].json)["max_tokens"], 4096);
  EXPECT_EQ((*requests[0].json)["stream"], false);
  EXPECT_EQ((*requests[0].json)["model"], "deepseek-v4-flash");
}

}  // namespace
}  // namespace quenlow::services::agent
