// A chat's title from its first message, through run_agent_loop against the loopback
// account-server fake: the fallback title before the first request, the generated title in the
// background, a title renamed by hand kept, and the answers that leave the fallback in place.
#include "services/agent/preparation/chat_title.h"

#include <gtest/gtest.h>

#include <atomic>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "db/queries.h"
#include "services/agent/loop_fixture.h"

namespace quenlow::services::agent::testing {
namespace {

namespace fake = fakes::account;
using Json = nlohmann::json;

// One leading run of #, >, - and * is stripped, then the spaces after it. Markers behind that
// space stay, so "> - * quote" gives "- * quote", while "#>-*x" loses all four. The limit counts
// characters, not bytes: line24 holds 24 characters in 72 bytes and passes whole, and a 25th turns
// it into the first 24 plus an ellipsis. When nothing is left, the default name is used.
TEST(FallbackChatTitle, CutsTheFirstLineOfText) {
  const std::string line24 = "一二三四五六七八九十一二三四五六七八九十一二三四";
  const std::pair<std::string, std::string> cases[] = {
      {"## 修复登录\n更多细节\n", "修复登录"},
      {"\n  \r\n\t\n", "新对话"},
      {"", "新对话"},
      {"\r\n  first line  \r\nsecond", "first line"},
      {"> - * quote", "- * quote"},
      {">>> #title", "#title"},
      {"###---**", "新对话"},
      {"#>-*x", "x"},
      {line24, line24},
      {line24 + "五", line24 + "…"},
  };
  for (const auto& [message, title] : cases) {
    EXPECT_EQ(fallback_chat_title(message), title) << message;
  }
}

// Unlike the fallback, an answer that is too long is rejected, not cut: 24 letters pass and 25
// give nullopt. Quotes inside the title survive, since only the ends are trimmed, and an answer
// made only of quotes and stops counts as no title.
TEST(CleanGeneratedTitle, DropsQuotesAndFullStopsAtBothEnds) {
  const std::pair<std::string, std::optional<std::string>> cases[] = {
      {"  “静默登录功能”。 ", "静默登录功能"},
      {"\"“修复 bug”\"。。", "修复 bug"},
      {"内部“引号”保留", "内部“引号”保留"},
      {"“”\"。", std::nullopt},
      {"   ", std::nullopt},
      {std::string(24, 'a'), std::string(24, 'a')},
      {std::string(25, 'a'), std::nullopt},
  };
  for (const auto& [answer, title] : cases) {
    EXPECT_EQ(clean_generated_title(answer), title) << answer;
  }
}

class ChatTitleTest : public LoopTest {
 protected:
  // Without the tracked pool the runs would start no title request at all, as the fixture leaves
  // background tasks off.
  ChatTitleTest() { track_background_tasks(); }

  // Answers every title request with `response` (ahead of the conversation's answers).
  void answer_titles(fakes::ScriptedResponse response) {
    server_.add_route(
        {"POST", fake::kInferencePath, {std::move(response)}, true, {"任务命名助手"}});
  }

  std::vector<Json> title_events() const {
    std::vector<Json> out;
    for (const std::string& payload : events_.payloads("chat:title_updated")) {
      out.push_back(Json::parse(payload));
    }
    return out;
  }

  std::string stored_title() const { return db::queries::get_chat(pool_, chat_id_)->title; }

  std::vector<Json> title_requests() const {
    std::vector<Json> out;
    for (const Json& body : inference_bodies()) {
      // Title and conversation requests share one path, so they are told apart by a text mark in
      // the body.
      if (body.dump().find(fake::kTitleMark) != std::string::npos) out.push_back(body);
    }
    return out;
  }
};

TEST_F(ChatTitleTest, TheFallbackComesBeforeTheFirstRequestAndTheGeneratedTitleFollows) {
  answer_titles(fake::whole_answer("“修复登录超时”。"));
  std::atomic<bool> titled_first = false;
  const fakes::ScriptedResponse answer = fake::text_answer({"done"});
  fakes::ScriptedResponse checked;
  // Runs when the conversation's request reaches the server, so it sees the event log and the
  // database as they stood before any answer. The flag is atomic because the hook need not run on
  // the test's thread.
  checked.respond = [this, &titled_first, answer](const fakes::RecordedRequest&) {
    titled_first = !events_.payloads("chat:title_updated").empty() &&
                   db::queries::get_chat(pool_, chat_id_)->title != "新对话";
    return answer;
  };
  fake::add_inference(server_, checked);
  const std::string message = "## 修复登录\n登录页在超时后卡住";
  AgentRunOptions options;
  options.model = "m-title";
  ASSERT_TRUE(run(message, options).ok);
  // The generated title is written by a background task that may outlast run(), so everything
  // below has to wait for it.
  ASSERT_TRUE(wait_for_background_tasks());

  EXPECT_TRUE(titled_first);
  EXPECT_EQ(title_events(),
            (std::vector<Json>{{{"chat_id", chat_id_}, {"title", "修复登录"}},
                               {{"chat_id", chat_id_}, {"title", "修复登录超时"}}}));
  EXPECT_EQ(stored_title(), "修复登录超时");
  const std::vector<Json> requests = title_requests();
  ASSERT_EQ(requests.size(), 1U);
  // The model is given the whole message, heading marks and second line included, not the
  // shortened fallback.
  EXPECT_EQ(requests[0], (Json{{"max_tokens", 50},
                               {"messages",
                                {{{"content", kTitlePrompt}, {"role", "system"}},
                                 {{"content", message}, {"role", "user"}}}},
                               {"model", "m-title"},
                               {"stream", false},
                               {"temperature", 0.3}}));
}

TEST_F(ChatTitleTest, ATitleRenamedByHandWhileTheRequestRunsIsKept) {
  fakes::ScriptedResponse held = fake::whole_answer("生成的标题");
  // The gate holds the title answer back until release("title"), which leaves room for the rename
  // while the request is open.
  held.gate = "title";
  answer_titles(held);
  fake::add_inference(server_, fake::text_answer({"done"}));
  ASSERT_TRUE(run("修一下登录").ok);
  // Two requests are the conversation's and the title's. Renaming before the second has arrived
  // would not test a rename during the request.
  ASSERT_TRUE(server_.wait_for_requests(2));
  db::queries::update_chat_title(pool_, chat_id_, "我的名字");
  server_.release("title");
  ASSERT_TRUE(wait_for_background_tasks());

  // The late answer neither overwrites the name nor sends an event; the single event is the
  // fallback's.
  EXPECT_EQ(stored_title(), "我的名字");
  EXPECT_EQ(title_events(), (std::vector<Json>{{{"chat_id", chat_id_}, {"title", "修一下登录"}}}));
}

TEST_F(ChatTitleTest, AnswersThatGiveNoTitleLeaveTheFallback) {
  const std::pair<std::string, fakes::ScriptedResponse> cases[] = {
      {"401", fake::status_answer(401, "expired")},
      {"too long", fake::whole_answer(std::string(25, 'x'))},
      {"quotes only", fake::whole_answer("“”。")},
      {"content not text", fake::whole_answer_with(Json::array())},
      {"not json", fakes::ScriptedResponse::text(200, "title please")},
  };
  // Registered once, this conversation answer serves the runs of all the cases; only the title
  // answer changes.
  fake::add_inference(server_, fake::text_answer({"done"}));
  for (const auto& [name, response] : cases) {
    // Each case needs a new chat, because only a chat's first message is given a title. run() and
    // stored_title() follow chat_id_.
    chat_id_ = db::queries::create_chat(pool_, std::nullopt, std::nullopt, std::nullopt).id;
    answer_titles(response);
    // The message is its own fallback: the longest, "请求 content not text", has 19 characters and
    // stays under the limit of 24.
    ASSERT_TRUE(run("请求 " + name).ok) << name;
    ASSERT_TRUE(wait_for_background_tasks()) << name;
    EXPECT_EQ(stored_title(), "请求 " + name) << name;
    EXPECT_EQ(title_events().back(), (Json{{"chat_id", chat_id_}, {"title", "请求 " + name}}))
        << name;
  }
  // One event per case, five in all; a title taken from one of the answers would have added a
  // second event for its chat.
  EXPECT_EQ(title_events().size(), std::size(cases));
  for (const fakes::RecordedRequest& request : server_.requests()) {
    // A 401 on the title request is simply given up on and does not trigger a token refresh.
    EXPECT_NE(request.path, fake::kRefreshPath);
  }
}

TEST_F(ChatTitleTest, OnlyTheFirstMessageOfAChatWithADefaultTitleGetsATitle) {
  answer_titles(fake::whole_answer("生成"));
  fake::add_inference(server_, fake::text_answer({"done"}));
  // "Untitled" still counts as a default title, so the first message replaces it, whereas "named
  // before" below is left alone.
  db::queries::update_chat_title(pool_, chat_id_, "Untitled");
  ASSERT_TRUE(run("first").ok);
  ASSERT_TRUE(run("second").ok);
  chat_id_ = db::queries::create_chat(pool_, std::nullopt, std::nullopt, std::nullopt).id;
  db::queries::update_chat_title(pool_, chat_id_, "named before");
  ASSERT_TRUE(run("third").ok);
  ASSERT_TRUE(wait_for_background_tasks());

  EXPECT_EQ(stored_title(), "named before");
  std::vector<std::string> titles;
  for (const Json& event : title_events()) titles.push_back(event["title"]);
  // Both events come from the first run: its fallback, then the generated title. The second
  // message and the named chat add none.
  EXPECT_EQ(titles, (std::vector<std::string>{"first", "生成"}));
  EXPECT_EQ(title_requests().size(), 1U);
}

}  // namespace
}  // namespace quenlow::services::agent::testing
