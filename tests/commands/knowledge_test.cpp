// The knowledge commands through the dispatcher, against the loopback account-server fake.
#include "commands/knowledge.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "command_fixture.h"
#include "db/test_support.h"
#include "fakes/account_server.h"
#include "support/wait_limit.h"

namespace quenlow::commands {
namespace {

namespace fs = std::filesystem;
namespace fake = fakes::account;
using db::testing::write_text;

// Adds a signed-in session that points at the fake server, the shared generation state and an
// empty workspace folder. Generation reports through events after its command has answered, so
// tests wait for the closing event before they check results.
class KnowledgeCommands : public CommandFixture {
 protected:
  KnowledgeCommands() {
    app_.states().manage(std::make_shared<services::knowledge::KnowledgeState>());
    session_->set({server_.base_url(), "tok", "refresh", "bo"});
    fs::create_directories(workspace_);
  }

  // Goes through the JSON writer so that characters in the path are escaped.
  static std::string args(const fs::path& workspace) {
    return json::write(WorkspaceArgs{workspace.native()});
  }

  // The knowledge:progress payloads sent so far.
  std::vector<std::string> progress() const {
    std::vector<std::string> payloads;
    for (const auto& event : host_.events()) {
      if (event.name == "knowledge:progress") payloads.push_back(event.payload);
    }
    return payloads;
  }

  // Waits for the closing event of the `count`-th generation.
  bool wait_for_closing(std::size_t count) const {
    // Counts closing events since the test began, so the second generation is awaited with 2, not
    // 1. The prefix match relies on `done` being the first key of the payload.
    return poll_until([&] {
      std::size_t closing = 0;
      for (const std::string& payload : progress()) {
        closing += payload.starts_with(R"({"done":true)") ? 1 : 0;
      }
      return closing >= count;
    });
  }

  fakes::FakeServer server_;
  // The base constructor has already filled dir_ when this initializer runs.
  fs::path workspace_ = dir_ / "ws";
};

TEST_F(KnowledgeCommands, StatusWikiAndCardsOfAWorkspaceWithoutKnowledge) {
  EXPECT_EQ(invoke("get_knowledge_status", args(workspace_)),
            R"(ok {"card_count":0,"wiki_exists":false})");
  // A missing folder is reported like an empty one; the status command does not fail on it.
  EXPECT_EQ(invoke("get_knowledge_status", args(dir_ / "missing")),
            R"(ok {"card_count":0,"wiki_exists":false})");
  EXPECT_EQ(invoke("read_knowledge_wiki", args(workspace_)), "err 尚未生成");
  EXPECT_EQ(invoke("list_knowledge_cards", args(workspace_)), "ok []");
  EXPECT_EQ(invoke("read_knowledge_wiki", "{}"),
            "err invalid args `workspace` for command `read_knowledge_wiki`: command "
            "read_knowledge_wiki missing required key workspace");
}

TEST_F(KnowledgeCommands, ReadTheKnowledgeAFolderHolds) {
  const fs::path knowledge = workspace_ / ".quenlow" / "knowledge";
  write_text(knowledge / "WIKI.md", "# 项目 Wiki");
  write_text(knowledge / "cards" / "a.md", "---\ntitle: A\nsummary: s\n---\n\nbody");
  // Blanks and a newline around the path must be trimmed by all three readers.
  const std::string padded = json::write(WorkspaceArgs{"  " + workspace_.native() + "\n"});
  EXPECT_EQ(invoke("get_knowledge_status", padded), R"(ok {"card_count":1,"wiki_exists":true})");
  EXPECT_EQ(invoke("read_knowledge_wiki", padded), R"(ok "# 项目 Wiki")");
  EXPECT_EQ(
      invoke("list_knowledge_cards", padded),
      R"(ok [{"category":null,"id":"a","module":null,"source":null,"summary":"s","title":"A"}])");
  // A folder named WIKI.md is not a wiki: the status and the reader must agree on that, while the
  // card still counts.
  fs::remove(knowledge / "WIKI.md");
  fs::create_directories(knowledge / "WIKI.md");
  EXPECT_EQ(invoke("get_knowledge_status", padded), R"(ok {"card_count":1,"wiki_exists":false})");
  EXPECT_EQ(invoke("read_knowledge_wiki", padded), "err 尚未生成");
}

TEST_F(KnowledgeCommands, OneGenerationAtATime) {
  write_text(workspace_ / "a.md", "alpha");
  fakes::ScriptedResponse held = fake::whole_answer(
      R"({"cards":[{"slug":"a","title":"A","summary":"s","source":"a.md","body":"b"}]})");
  // The gate holds back the cards answer until release() is called, which keeps the first
  // generation running for as long as the test needs.
  held.gate = "cards";
  fake::add_inference(server_, held);
  fake::add_completion(server_, "wiki");

  EXPECT_EQ(invoke("generate_knowledge", args(workspace_)), "ok null");
  // Once the request has arrived, the generation is known to be waiting at the gate, so the next
  // calls meet a busy state without relying on timing.
  ASSERT_TRUE(server_.wait_for_requests(1));
  // The limit covers the whole application: another folder is refused too.
  EXPECT_EQ(invoke("generate_knowledge", args(dir_)), "err 知识生成已在进行中");
  // The folder is checked before the busy state, so this error wins even during a generation.
  EXPECT_EQ(invoke("generate_knowledge", args(dir_ / "missing")), "err 工作目录不存在");
  // The readers never wait for a generation.
  EXPECT_EQ(invoke("read_knowledge_wiki", args(workspace_)), "err 尚未生成");
  server_.release("cards");
  ASSERT_TRUE(wait_for_closing(1));
  EXPECT_EQ(
      progress().back(),
      R"({"done":true,"message":"知识生成完成：1 张卡片，Wiki 已更新（本轮新增 1 张）","percent":100,"phase":"done"})");
  EXPECT_EQ(invoke("read_knowledge_wiki", args(workspace_)), R"(ok "wiki")");

  fake::add_completion(server_, "wiki 2");
  // This start follows directly on the closing event, so the busy mark has to be cleared by the
  // time that event is sent. The padded path also shows that generation trims its argument.
  EXPECT_EQ(
      invoke("generate_knowledge", json::write(WorkspaceArgs{" " + workspace_.native() + " "})),
      "ok null");
  ASSERT_TRUE(wait_for_closing(2));
  EXPECT_EQ(invoke("read_knowledge_wiki", args(workspace_)), R"(ok "wiki 2")");
}

TEST_F(KnowledgeCommands, AMissingFolderOrAFileIsNoWorkspace) {
  EXPECT_EQ(invoke("generate_knowledge", args(dir_ / "missing")), "err 工作目录不存在");
  EXPECT_EQ(invoke("generate_knowledge", R"({"workspace":"   "})"), "err 工作目录不存在");
  write_text(dir_ / "file.txt", "x");
  EXPECT_EQ(invoke("generate_knowledge", args(dir_ / "file.txt")), "err 工作目录不存在");
  // A refused folder is turned down before any progress event is sent.
  EXPECT_TRUE(progress().empty());
}

}  // namespace
}  // namespace quenlow::commands
