// The knowledge base and reflection from the window's side, through the real program with
// --headless: signed in against the scripted account server on loopback, a generation started
// and followed by its progress events, the cards and the wiki read back; a forced reflection and
// its log.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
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

class KnowledgeTest : public HeadlessProgramTest {
 protected:
  // Starts the program and signs in against the fake.
  void start() {
    launch();
    sign_in(server_.base_url());
  }

  // Whether a line holding `needle` was read already or arrives within the wait limit.
  bool seen(const std::string& needle) {
    for (const std::string& line : process_->lines()) {
      if (line.find(needle) != std::string::npos) return true;
    }
    return process_->read_until(needle).has_value();
  }

  fakes::FakeServer server_;
};

TEST_F(KnowledgeTest, AGenerationWritesCardsAndAWikiTheWindowReadsBack) {
  write(workspace() / "a.md", "alpha");
  write(workspace() / "src/b.rs", "fn b() {}");
  const Json cards = {{"cards",
                       {{{"slug", "alpha"},
                         {"title", "Alpha"},
                         {"module", "docs"},
                         {"category", "数据"},
                         {"summary", "the alpha\nnotes"},
                         {"source", "a.md"},
                         {"body", "# Alpha"}},
                        {{"slug", ""},
                         {"title", "B module"},
                         {"summary", "b"},
                         {"source", "src\\b.rs"},
                         {"body", "fn b"}}}}};
  fake::add_completion(server_, "```\n" + cards.dump() + "\n```");
  fake::add_completion(server_, "```markdown\n# 项目 Wiki\n```");
  start();

  EXPECT_EQ(call(2, "generate_knowledge", {{"workspace", " " + workspace().native() + " "}}),
            (Json{{"ok", nullptr}}));
  ASSERT_TRUE(seen(R"({"done":true)"));
  std::vector<std::string> phases;
  for (const Json& progress : process_->payloads("knowledge:progress")) {
    phases.push_back(progress["phase"].get<std::string>() + " " +
                     std::to_string(progress["percent"].get<int>()));
  }
  EXPECT_EQ(phases,
            (std::vector<std::string>{"index 5", "index 15", "cards 15", "wiki 80", "done 100"}));
  EXPECT_EQ(process_->payloads("knowledge:progress").back()["message"],
            "知识生成完成：2 张卡片，Wiki 已更新（本轮新增 2 张）");

  EXPECT_EQ(call(3, "read_knowledge_wiki", {{"workspace", workspace().native()}}),
            (Json{{"ok", "# 项目 Wiki"}}));
  EXPECT_EQ(call(4, "get_knowledge_status", {{"workspace", workspace().native()}}),
            (Json{{"ok", {{"card_count", 2}, {"wiki_exists", true}}}}));
  Json listed = call(5, "list_knowledge_cards", {{"workspace", workspace().native()}})["ok"];
  ASSERT_TRUE(listed.is_array());
  std::sort(listed.begin(), listed.end(),
            [](const Json& a, const Json& b) { return a["title"] < b["title"]; });
  EXPECT_EQ(listed[0], (Json{{"category", "数据"},
                             {"id", "alpha"},
                             {"module", "docs"},
                             {"source", "a.md"},
                             {"summary", "the alpha notes"},
                             {"title", "Alpha"}}));
  EXPECT_EQ(listed[1]["id"], "B-module");
  EXPECT_EQ(listed[1]["module"], "");

  // Both files have their card: a second generation asks for the wiki alone.
  fake::add_completion(server_, "wiki 2");
  EXPECT_EQ(call(6, "generate_knowledge", {{"workspace", workspace().native()}}),
            (Json{{"ok", nullptr}}));
  ASSERT_TRUE(seen("本轮新增 0 张"));
  EXPECT_EQ(server_.requests().size(), 3U);
  EXPECT_EQ(call(7, "generate_knowledge", {{"workspace", (root_ / "missing").native()}}),
            (Json{{"err", "工作目录不存在"}}));
}

TEST_F(KnowledgeTest, AForcedReflectionChangesMemoryAndIsLogged) {
  fake::add_completion(
      server_,
      R"({"memory":[{"action":"add","content":"部署用 pnpm"}],"profile":[{"action":"add","content":"名叫小明"}]})");
  start();

  EXPECT_EQ(
      call(2, "force_reflect", {{"agentId", "builtin-xiaoq"}, {"workspace", workspace().native()}}),
      (Json{{"ok", nullptr}}));
  ASSERT_TRUE(seen(R"("status":"done")"));
  const std::string summary = "中期记忆更新 1 条，用户画像更新 1 条";
  EXPECT_EQ(process_->payloads("reflection:progress").back(),
            (Json{{"message", summary}, {"status", "done"}}));
  ASSERT_EQ(server_.requests().size(), 1U);
  EXPECT_EQ((*server_.requests()[0].json)["model"], "tier:performance");

  const Json listed =
      call(3, "list_reflections",
           {{"agentId", "builtin-xiaoq"}, {"workspace", workspace().native() + "/"}})["ok"];
  ASSERT_EQ(listed.size(), 1U);
  EXPECT_EQ(listed[0]["chat_id"], "");
  EXPECT_EQ(listed[0]["summary"], summary);
  std::ifstream profile(root_ / "data" / "user_profile.md");
  const std::string text{std::istreambuf_iterator<char>(profile), {}};
  EXPECT_NE(text.find("- 名叫小明"), std::string::npos) << text;

  EXPECT_EQ(call(4, "force_reflect", {{"agentId", "../x"}, {"workspace", workspace().native()}}),
            (Json{{"err", "智能体不存在"}}));
  EXPECT_EQ(call(5, "force_reflect", {{"agentId", "builtin-xiaoq"}, {"workspace", ""}}),
            (Json{{"err", "工作目录不存在"}}));
}

}  // namespace
}  // namespace quenlow::e2e
