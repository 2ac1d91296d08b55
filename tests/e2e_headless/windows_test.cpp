// The artifact viewer's and the Markdown editor's commands through the real program with
// --headless, whose windows are labels: the second open of a window switches it with an event,
// the editor reads and saves its target's document, and a saved memory file reaches the bound
// workspace.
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

class WindowsTest : public HeadlessProgramTest {
 protected:
  // The program is launched anew for each test, after the base fixture is set up, so the first
  // checks of a test can rely on no artifact or document being open yet.
  void SetUp() override {
    HeadlessProgramTest::SetUp();
    launch();
  }
};

// The answer of a command that succeeds without a value; call() returns the whole object, so a
// failure, which has "err" instead of "ok", never equals it.
const Json kOk = Json{{"ok", nullptr}};

TEST_F(WindowsTest, OpeningTheViewerTwiceBuildsOneWindowThenSwitchesIt) {
  // The null here is a value, not a bare success: no artifact has been opened so far.
  EXPECT_EQ(call("get_artifact_viewer_path"), (Json{{"ok", nullptr}}));
  EXPECT_EQ(call("open_artifact_window", {{"filePath", "/w/a.html"}}), kOk);
  // The first open sends no event; its path is left for the viewer to ask for.
  EXPECT_TRUE(events().empty());
  EXPECT_EQ(call("open_artifact_window", {{"filePath", "/w/b.png"}}), kOk);
  EXPECT_EQ(
      events(),
      (std::vector<Json>{{{"event", "artifact:open"}, {"payload", {{"filePath", "/w/b.png"}}}}}));
  // The stored path follows the switch too, so asking and listening lead to the same file.
  EXPECT_EQ(call("get_artifact_viewer_path"), (Json{{"ok", "/w/b.png"}}));
}

TEST_F(WindowsTest, TheEditorSavesItsTargetAndTheSaveReachesTheBoundWorkspace) {
  EXPECT_EQ(call("read_md_editor_content"), (Json{{"err", "没有待编辑的文档"}}));
  const Json created = call("create_agent", {{"name", "写手"}});
  ASSERT_TRUE(created.contains("ok")) << created.dump();
  const std::string id = created["ok"]["id"];
  const fs::path ws = root_ / "ws";
  EXPECT_EQ(call("set_setting", {{"key", "workspace_dir"}, {"value", ws.native()}}), kOk);

  // Opening does not check the agent: an id shaped like a parent path is accepted here and refused
  // only when the document is read.
  EXPECT_EQ(call("open_md_editor", {{"path", "soul.md"},
                                    {"title", "协作风格"},
                                    {"saveKind", "awareness"},
                                    {"agentId", "..\\x"}}),
            kOk);
  EXPECT_EQ(call("read_md_editor_content"), (Json{{"err", "智能体不存在"}}));

  EXPECT_EQ(call("open_md_editor", {{"path", "soul.md"},
                                    {"title", "协作风格"},
                                    {"saveKind", "awareness"},
                                    {"agentId", id},
                                    {"workspace", ws.native()}}),
            kOk);
  // The one event comes from the second open, although the first named an agent that does not
  // exist.
  EXPECT_EQ(events(),
            (std::vector<Json>{{{"event", "md-editor:open"}, {"payload", {{"path", "soul.md"}}}}}));
  const Json soul = call("read_md_editor_content");
  // The text is read from the program's data folder, while the save below is looked for in the
  // workspace.
  EXPECT_EQ(soul["ok"], read(root_ / "data" / "agents" / id / "awareness" / "soul.md"));
  // The target is kept so that a later save can still name this document after the editor has
  // moved on.
  const Json target = call("get_md_editor_target")["ok"];
  EXPECT_EQ(call("save_md_document", {{"content", "# 新的灵魂\n"}, {"target", target}}), kOk);
  EXPECT_EQ(read(ws / ".quenlow" / "agents" / id / "awareness" / "soul.md"), "# 新的灵魂\n");

  EXPECT_EQ(call("open_md_editor", {{"path", "memory.md"},
                                    {"title", "工作区记忆"},
                                    {"saveKind", "mid_memory"},
                                    {"agentId", id},
                                    {"workspace", ws.native()}}),
            kOk);
  // The soul's editor was switched away: its text does not land in the memory file.
  EXPECT_EQ(call("save_md_document", {{"content", "# 旧的"}, {"target", target}}),
            (Json{{"err", "编辑的文档已切换，本次修改未保存"}}));
  EXPECT_EQ(call("read_md_editor_content"), (Json{{"ok", ""}}));
  // Without a target the save goes to the document now open. It lands directly in the agent's
  // folder, not under awareness as the soul does.
  EXPECT_EQ(call("save_md_document", {{"content", "- 用 pnpm"}}), kOk);
  EXPECT_EQ(read(ws / ".quenlow" / "agents" / id / "memory.md"), "- 用 pnpm");
}

}  // namespace
}  // namespace quenlow::e2e
