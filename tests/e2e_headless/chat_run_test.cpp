// A chat from the window's side, through the real program with --headless: signed in against the
// scripted account server on loopback, a chat created, messages sent and streamed back as
// events, the stored rows read again.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "fakes/account_server.h"
#include "fakes/fake_server.h"
#include "headless_program_test.h"

namespace quenlow::e2e {
namespace {

using Json = nlohmann::json;
namespace fake = fakes::account;

class ChatRunTest : public HeadlessProgramTest {
 protected:
  void SetUp() override {
    HeadlessProgramTest::SetUp();
    fake::add_title(server_, fake::status_answer(500));
  }

  // Signs in against the fake and creates a chat; its id.
  std::string sign_in_and_create_chat() {
    sign_in(server_.base_url() + "/");
    const Json chat = call(2, "create_chat", {{"model", "m"}});
    return chat["ok"]["id"];
  }

  // The payloads of `event` read so far, for `chat_id`.
  std::vector<Json> events(const std::string& event, const std::string& chat_id) const {
    std::vector<Json> out;
    for (const Json& payload : process_->payloads(event)) {
      if (payload.value("chat_id", "") == chat_id) out.push_back(payload);
    }
    return out;
  }

  // role and text of each stored row.
  std::vector<std::string> rows(int id, const std::string& chat_id) {
    std::vector<std::string> out;
    const Json answered = call(id, "get_chat_messages", {{"id", chat_id}});
    for (const Json& row : answered["ok"]) {
      std::string text;
      for (const Json& part : Json::parse(row["parts"].get<std::string>())) {
        text += part.value("text", "");
      }
      out.push_back(row["role"].get<std::string>() + ": " + text);
    }
    return out;
  }

  // `count` sends to one chat released together (one write), `rounds` times, each round once
  // every send of the one before has been answered. Each later send replaces the run of the one
  // before it, so every send is answered, or refused with the text that says why; every message
  // the chat keeps is followed by its own answer, or by "[Interrupted]" (a run replaced before any
  // of its answer arrived), and the chat keeps as many messages as sends were answered.
  void expect_every_kept_message_followed_by_its_answer(const std::string& chat, int count,
                                                        int rounds) {
    int next_id = 10;
    std::size_t answered = 0;
    for (int round = 0; round < rounds; ++round) {
      std::vector<int> ids;
      std::string lines;
      for (int i = 0; i < count; ++i) {
        ids.push_back(next_id++);
        const Json line = {
            {"id", ids.back()},
            {"cmd", "send_message"},
            {"args", {{"chatId", chat}, {"content", "m" + std::to_string(ids.back())}}}};
        lines += (lines.empty() ? "" : "\n") + line.dump();
      }
      process_->send(lines);
      for (const int id : ids) {
        const Json reply = answer(id);
        SCOPED_TRACE(reply.dump());
        if (reply.contains("ok")) {
          ++answered;
        } else {
          EXPECT_EQ(reply["err"], "本条消息未保存：同一对话中更新的消息已开始处理");
        }
      }
    }
    const std::vector<std::string> stored = rows(next_id, chat);
    std::size_t users = 0;
    for (std::size_t i = 0; i < stored.size(); ++i) {
      if (stored[i].rfind("user: ", 0) != 0) continue;
      ++users;
      ASSERT_LT(i + 1, stored.size()) << "the last message has no answer";
      const std::string own = "assistant: answer to " + stored[i].substr(6);
      const std::string& next = stored[i + 1];
      EXPECT_TRUE(next == own || next == "assistant: [Interrupted]" ||
                  next == own + "\n\n[Interrupted]")
          << stored[i] << " is followed by " << next;
    }
    EXPECT_EQ(users, answered);
  }

  fakes::FakeServer server_;
};

// A streamed answer that sends "a" and "b", then waits for `gate` before "c" and the end.
fakes::ScriptedResponse paused_answer(const std::string& gate) {
  fakes::ScriptedResponse response =
      fake::streamed({fake::content_delta("a"), fake::content_delta("b")});
  response.writes.pop_back();  // no [DONE] before the pause
  response.writes.push_back({"data: " + fake::content_delta("c") + "\n\n", {}, gate});
  response.writes.push_back({"data: " + fake::finish_event("stop") + "\n\n", {}, {}});
  return response;
}

TEST_F(ChatRunTest, ASentMessageStreamsItsAnswerAndBothRowsAreStored) {
  fake::add_inference(server_, fake::text_answer({"Hel", "lo", " there"}, "stop", {{9, 3}}));
  launch();
  const std::string chat = sign_in_and_create_chat();

  EXPECT_EQ(call(3, "send_message", {{"chatId", chat}, {"content", "hi"}, {"model", "m1"}}),
            (Json{{"ok", nullptr}}));
  const std::vector<Json> chunks = events("agent:stream_chunk", chat);
  std::string streamed;
  for (const Json& chunk : chunks) streamed += chunk["content"].get<std::string>();
  EXPECT_EQ(streamed, "Hello there");
  ASSERT_FALSE(chunks.empty());
  EXPECT_EQ(chunks.back()["done"], true);
  for (std::size_t i = 0; i + 1 < chunks.size(); ++i) EXPECT_EQ(chunks[i]["done"], false) << i;

  EXPECT_EQ(rows(4, chat), (std::vector<std::string>{"user: hi", "assistant: Hello there"}));
  const auto requests = server_.requests();
  const auto request = std::find_if(requests.begin(), requests.end(), [](const auto& sent) {
    return sent.body.find(fake::kTitleMark) == std::string::npos;
  });
  ASSERT_NE(request, requests.end());
  ASSERT_TRUE(request->json);
  EXPECT_EQ((*request->json)["model"], "m1");
  // The chat stored the modes of the message.
  EXPECT_EQ(call(5, "get_quest_state", {{"chatId", chat}})["ok"]["workspace_mode"], "chat");
  // The chat has a message now, so a new chat is made.
  EXPECT_NE(call(6, "create_chat", {{"model", "m"}})["ok"]["id"], chat);
}

TEST_F(ChatRunTest, ASecondSendWhileTheFirstStreamsInterruptsTheFirst) {
  fake::add_inference(server_, paused_answer("never"));
  fake::add_inference(server_, fake::text_answer({"second answer"}));
  launch();
  const std::string chat = sign_in_and_create_chat();

  send(3, "send_message", {{"chatId", chat}, {"content", "first"}});
  ASSERT_TRUE(process_->read_until(R"("content":"b")"));
  const Json second = call(4, "send_message", {{"chatId", chat}, {"content", "second"}});
  EXPECT_EQ(second, (Json{{"ok", nullptr}}));
  const Json first = answer(3);
  EXPECT_TRUE(first.contains("ok")) << first.dump();
  EXPECT_EQ(events("agent:interrupted", chat).size(), 1U);
  EXPECT_EQ(rows(5, chat),
            (std::vector<std::string>{"user: first", "assistant: ab\n\n[Interrupted]",
                                      "user: second", "assistant: second answer"}));
}

TEST_F(ChatRunTest, InterruptAgentMidStreamLeavesTheTextSoFarMarkedInterrupted) {
  fake::add_inference(server_, paused_answer("never"));
  launch();
  const std::string chat = sign_in_and_create_chat();

  send(3, "send_message", {{"chatId", chat}, {"content", "go"}});
  ASSERT_TRUE(process_->read_until(R"("content":"b")"));
  EXPECT_EQ(call(4, "interrupt_agent", {{"chatId", chat}}), (Json{{"ok", nullptr}}));
  EXPECT_TRUE(answer(3).contains("ok"));
  EXPECT_EQ(events("agent:interrupted", chat).size(), 1U);
  EXPECT_EQ(rows(5, chat),
            (std::vector<std::string>{"user: go", "assistant: ab\n\n[Interrupted]"}));
  EXPECT_EQ(call(6, "interrupt_agent", {{"chatId", chat}}),
            (Json{{"err", "No running agent for chat: " + chat}}));
}

// A streamed answer to each request that names the question it answers: "answer to " and the
// text of the request's last user message.
fakes::ScriptedResponse answer_naming_its_question() {
  fakes::ScriptedResponse response = fake::text_answer({"placeholder"});
  response.respond = [](const fakes::RecordedRequest& request) {
    std::string question;
    if (request.json) {
      for (const Json& message : request.json->value("messages", Json::array())) {
        if (message.value("role", "") == "user" && message["content"].is_string()) {
          question = message["content"];
        }
      }
    }
    return fake::text_answer({"answer to " + question});
  };
  return response;
}

TEST_F(ChatRunTest, TwoSendsReleasedTogetherLeaveNoMessageWithoutItsAnswer) {
  fake::add_inference(server_, answer_naming_its_question());
  launch();
  const std::string chat = sign_in_and_create_chat();
  expect_every_kept_message_followed_by_its_answer(chat, 2, 25);
}

// A chain of replacements: the third send replaces the second while the second still waits for
// the first's ending, and so on.
TEST_F(ChatRunTest, FiveSendsReleasedTogetherKeepEachMessageBeforeItsOwnAnswer) {
  fake::add_inference(server_, answer_naming_its_question());
  launch();
  const std::string chat = sign_in_and_create_chat();
  expect_every_kept_message_followed_by_its_answer(chat, 5, 16);
}

TEST_F(ChatRunTest, WithoutAnAccountTheRunsErrorIsTheAnswer) {
  launch();
  const Json chat = call(1, "create_chat", {{"model", "m"}});
  const std::string id = chat["ok"]["id"];
  EXPECT_EQ(call(2, "send_message", {{"chatId", id}, {"content", "hi"}}),
            (Json{{"err", "未登录，请先登录账号"}}));
  // "/compact" is a compaction, stores nothing and answers null (nothing to compact here).
  EXPECT_EQ(call(3, "send_message", {{"chatId", id}, {"content", " /compact\n"}}),
            (Json{{"ok", nullptr}}));
  EXPECT_EQ(call(4, "compact_context", {{"chatId", "none"}}), (Json{{"err", "对话不存在"}}));
}

}  // namespace
}  // namespace quenlow::e2e
