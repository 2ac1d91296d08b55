// Agents, awareness memory and a bound workspace from the window's side, through the real
// program with --headless: an agent created and its memory mirrored into the workspace named by
// the setting, a workspace bound and its conversation copy imported, the memory carried out to
// an archive and back, and the agent deleted with its folder.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "headless_program_test.h"

namespace quenlow::e2e {
namespace {

using Json = nlohmann::json;
namespace fs = std::filesystem;

// The program is already running when a test body starts, so the bodies work only through call()
// and the files under root_.
class AgentsTest : public HeadlessProgramTest {
 protected:
  void SetUp() override {
    HeadlessProgramTest::SetUp();
    launch();
    // "carried" is the workspace the second test binds and "backups" the first test's export
    // target. "ws" is not made here, yet the first test reads files below it, so the program has
    // to create it.
    for (const char* folder : {"carried", "backups"}) fs::create_directories(root_ / folder);
  }
};

TEST_F(AgentsTest, AnAgentsMemoryReachesTheBoundWorkspaceAndLeavesWithTheAgent) {
  const fs::path ws = root_ / "ws";
  const Json created = call("create_agent", {{"name", " 助手 "}});
  // An ASSERT, because the next line indexes a const Json, where a missing key is undefined
  // behaviour.
  ASSERT_TRUE(created.contains("ok")) << created.dump();
  const std::string id = created["ok"]["id"];
  // The name was sent with a space on each side and comes back trimmed.
  EXPECT_EQ(created["ok"]["name"], "助手");
  const fs::path folder = root_ / "data" / "agents" / id;
  EXPECT_TRUE(fs::is_regular_file(folder / "awareness" / "soul.md"));

  EXPECT_EQ(call("set_setting", {{"key", "workspace_dir"}, {"value", ws.native()}}),
            (Json{{"ok", nullptr}}));
  // The workspace goes in padded and with a trailing slash, while the setting holds the plain
  // path; the reads below use the plain path and must reach the same place.
  EXPECT_EQ(
      call("write_mid_memory",
           {{"agentId", id}, {"workspace", " " + ws.native() + "/ "}, {"content", "- 用 pnpm"}}),
      (Json{{"ok", nullptr}}));
  EXPECT_EQ(read(ws / ".quenlow" / "agents" / id / "memory.md"), "- 用 pnpm");
  // Only the memory was written, but the mirror carries the agent's awareness files too.
  EXPECT_EQ(read(ws / ".quenlow" / "agents" / id / "awareness" / "soul.md"),
            read(folder / "awareness" / "soul.md"));
  EXPECT_EQ(call("read_mid_memory", {{"agentId", id}, {"workspace", ws.native()}}),
            (Json{{"ok", "- 用 pnpm"}}));

  // The archive has to be made while the memory still has its text, since the import below is
  // expected to bring that text back.
  const Json exported =
      call("export_awareness", {{"agentId", id}, {"targetDir", (root_ / "backups").native()}});
  ASSERT_TRUE(exported.contains("ok")) << exported.dump();
  // Emptying the memory first makes the restore visible: without it the later read would pass even
  // if the import did nothing.
  EXPECT_EQ(
      call("write_mid_memory", {{"agentId", id}, {"workspace", ws.native()}, {"content", ""}}),
      (Json{{"ok", nullptr}}));
  // soul.md, agents.md, memory.md and user_profile.md come back.
  EXPECT_EQ(call("import_awareness", {{"agentId", id}, {"zipPath", exported["ok"]}}),
            (Json{{"ok", 4}}));
  EXPECT_EQ(call("read_mid_memory", {{"agentId", id}, {"workspace", ws.native()}}),
            (Json{{"ok", "- 用 pnpm"}}));
  // A restore is not mirrored: the workspace keeps the emptied copy until the next change.
  EXPECT_EQ(read(ws / ".quenlow" / "agents" / id / "memory.md"), "");
  // Saving an unrelated awareness file is enough of a change to mirror the restored memory as
  // well.
  EXPECT_EQ(call("save_awareness_file", {{"agentId", id}, {"file", "voice.md"}, {"content", "v"}}),
            (Json{{"ok", nullptr}}));
  EXPECT_EQ(read(ws / ".quenlow" / "agents" / id / "memory.md"), "- 用 pnpm");

  EXPECT_EQ(call("delete_agent", {{"id", id}}), (Json{{"ok", nullptr}}));
  EXPECT_FALSE(fs::exists(folder));
  // The built-in agent is refused with a message for the user, unlike the created one just
  // deleted.
  EXPECT_EQ(call("delete_agent", {{"id", "builtin-xiaoq"}}),
            (Json{{"err", "小Q 是官方默认智能体，不可删除"}}));
  // The workspace's copy is not touched by the deletion.
  EXPECT_EQ(read(ws / ".quenlow" / "agents" / id / "memory.md"), "- 用 pnpm");
}

TEST_F(AgentsTest, BindingACarriedWorkspaceBringsItsConversationsOnce) {
  const fs::path carried = root_ / "carried";
  // The copy names no agent, so the import has to choose one. "parts" is JSON kept as a string,
  // not a nested array.
  const Json copy = {{"id", "chat-1"},
                     {"title", "搬来的对话"},
                     {"agent_id", ""},
                     {"created_at", "2026-03-07 09:05:00"},
                     {"updated_at", "2026-03-07 09:06:00"},
                     {"messages",
                      {{{"message_id", "m1"},
                        {"sequence", 0},
                        {"role", "user"},
                        {"parts", R"([{"type":"text","text":"你好"}])"}}}}};
  // Both files must be in place before the bind, which is what reads them.
  write(carried / ".quenlow" / "conversations" / "chat-1.json", copy.dump());
  write(carried / ".quenlow" / "agents" / "builtin-xiaoq" / "memory.md", "- 搬来的记忆");

  EXPECT_EQ(call("bind_workspace", {{"workspace", " " + carried.native() + " "}}),
            (Json{{"ok", nullptr}}));
  const Json chats = call("list_chats", Json::object());
  ASSERT_TRUE(chats.contains("ok")) << chats.dump();
  ASSERT_EQ(chats["ok"].size(), 1u);
  EXPECT_EQ(chats["ok"][0]["id"], "chat-1");
  // The empty agent_id was replaced by the built-in agent's.
  EXPECT_EQ(chats["ok"][0]["agent_id"], "builtin-xiaoq");
  EXPECT_EQ(
      call("read_mid_memory", {{"agentId", "builtin-xiaoq"}, {"workspace", carried.native()}}),
      (Json{{"ok", "- 搬来的记忆"}}));
  // The test wrote only memory.md for this agent, so this file comes from the bind.
  EXPECT_TRUE(fs::is_regular_file(carried / ".quenlow" / "agents" / "builtin-xiaoq" / "awareness" /
                                  "agents.md"));

  // A second bind finds chat-1 already stored, and the list must still hold one chat.
  EXPECT_EQ(call("bind_workspace", {{"workspace", carried.native()}}), (Json{{"ok", nullptr}}));
  EXPECT_EQ(call("list_chats", Json::object())["ok"].size(), 1u);
  // A missing folder is refused.
  EXPECT_EQ(call("bind_workspace", {{"workspace", (carried / "missing").native()}}),
            (Json{{"err", "工作目录不存在或不可访问"}}));
}

}  // namespace
}  // namespace quenlow::e2e
