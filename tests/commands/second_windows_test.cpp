// The artifact viewer's and the Markdown editor's window commands through the dispatcher: the
// stored path or target, one window per label built with its settings, and later opens that
// switch the window and bring it to the front.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "command_fixture.h"
#include "commands/artifact_viewer_state.h"
#include "commands/md_editor_state.h"
#include "core/scoped_env.h"
#include "db/test_support.h"

namespace quenlow::commands {
namespace {

// Each window command keeps its path or target in a managed state, and the fake host records the
// windows built, the events sent and the windows brought forward. Tests compare these records with
// what the get commands answer.
class SecondWindows : public CommandFixture {
 protected:
  SecondWindows() {
    app_.states().manage(std::make_shared<file_ops::ArtifactViewerState>());
    app_.states().manage(std::make_shared<md_editor::MdEditorState>());
  }

  // The events sent so far as "name payload".
  std::vector<std::string> events() const {
    std::vector<std::string> texts;
    for (const auto& event : host_.events()) texts.push_back(event.name + " " + event.payload);
    return texts;
  }

  // Points the data folder at the fixture's own directory, so debug.log is written there and each
  // test reads just its own lines.
  ScopedEnv data_env_{"QUENLOW_DATA_DIR", dir_.string()};
};

// Follows one label through its life: built on the first open, switched by an event on later ones,
// and built again after it was closed.
TEST_F(SecondWindows, TheViewerIsBuiltOnceThenSwitchedAndBroughtToTheFront) {
  EXPECT_EQ(invoke("get_artifact_viewer_path", "{}"), "ok null");
  EXPECT_EQ(invoke("open_artifact_window", R"({"filePath":"/w/报告.html"})"), "ok null");
  ASSERT_EQ(host_.built().size(), 1u);
  // Copied, so the checks below keep the first window's settings whatever the host records later.
  const core::WindowSpec built = host_.built()[0];
  EXPECT_EQ(built.label, "artifact-viewer");
  EXPECT_EQ(built.title, "Quenlow 交付预览");
  EXPECT_EQ(built.page, "index.html");
  EXPECT_EQ((std::vector<int>{built.width, built.height, built.min_width, built.min_height}),
            (std::vector<int>{1120, 780, 600, 440}));
  EXPECT_FALSE(built.decorated);
  EXPECT_TRUE(built.centered);
  // A new window gets no event. It has to ask for the stored path, which is why the path must be
  // readable right after the open.
  EXPECT_TRUE(events().empty());
  EXPECT_EQ(invoke("get_artifact_viewer_path", "{}"), R"(ok "/w/报告.html")");

  // Opens the same file twice, to show that an unchanged path still sends its event and brings the
  // window forward.
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(invoke("open_artifact_window", R"({"filePath":"b.md"})"), "ok null");
  }
  EXPECT_EQ(host_.built().size(), 1u);
  EXPECT_EQ(events(), (std::vector<std::string>{R"(artifact:open {"filePath":"b.md"})",
                                                R"(artifact:open {"filePath":"b.md"})"}));
  EXPECT_EQ(host_.shown(), (std::vector<std::string>{"artifact-viewer", "artifact-viewer"}));
  EXPECT_EQ(invoke("get_artifact_viewer_path", "{}"), R"(ok "b.md")");

  // Closed by the user: the next open builds a new window, which starts on the latest path.
  host_.close_window("artifact-viewer");
  // An empty path is stored like any other, so the answer is an empty string and not the null of a
  // viewer that was never opened.
  EXPECT_EQ(invoke("open_artifact_window", R"({"filePath":""})"), "ok null");
  EXPECT_EQ(host_.built().size(), 2u);
  EXPECT_EQ(invoke("get_artifact_viewer_path", "{}"), R"(ok "")");

  const std::string log = db::testing::read_text(dir_ / "debug.log");
  // Each expected line begins at the closing bracket of its prefix, so whatever stands before it
  // does not matter. The window being open or not shows as existing=true or false.
  for (const char* line :
       {"] open_artifact_window path=/w/报告.html existing=false\n",
        "] open_artifact_window building new webview window (build_window on the pool)\n",
        "] open_artifact_window window built OK\n",
        "] open_artifact_window path=b.md existing=true\n",
        "] open_artifact_window path= existing=false\n"}) {
    EXPECT_NE(log.find(line), std::string::npos) << line << " in\n" << log;
  }
  EXPECT_EQ(invoke("open_artifact_window", "{}"),
            "err invalid args `filePath` for command `open_artifact_window`: command "
            "open_artifact_window missing required key filePath");
}

// The path or target is stored before the build, so it outlives a build that fails.
TEST_F(SecondWindows, AFailedBuildAnswersTheHostsTextAndKeepsThePath) {
  host_.fail_builds("cannot open the display");
  EXPECT_EQ(invoke("open_artifact_window", R"({"filePath":"x.png"})"),
            "err cannot open the display");
  EXPECT_NE(db::testing::read_text(dir_ / "debug.log")
                .find("] open_artifact_window build failed: cannot open the display\n"),
            std::string::npos);
  EXPECT_EQ(invoke("get_artifact_viewer_path", "{}"), R"(ok "x.png")");
  EXPECT_EQ(invoke("open_md_editor", R"({"path":"p","title":"t","saveKind":"user_profile"})"),
            "err cannot open the display");
  // The first 14 characters reach just past the path, which is enough to show that the target was
  // kept.
  EXPECT_EQ(invoke("get_md_editor_target", "{}").substr(0, 14), R"(ok {"path":"p")");
  host_.fail_builds(std::nullopt);
  EXPECT_EQ(invoke("open_artifact_window", R"({"filePath":"x.png"})"), "ok null");
  // The failed attempts are not counted as built windows, and the open after them builds one
  // instead of trying to switch a window that never came up.
  EXPECT_EQ(host_.built().size(), 1u);
}

TEST_F(SecondWindows, TheEditorStoresItsTargetBeforeBuildingOrSwitching) {
  EXPECT_EQ(invoke("get_md_editor_target", "{}"), "ok null");
  // Reading and saving need a target, so both are refused until an editor was opened.
  EXPECT_EQ(invoke("read_md_editor_content", "{}"), "err 没有待编辑的文档");
  EXPECT_EQ(invoke("save_md_document", R"({"content":"x"})"), "err 没有待保存的文档");

  EXPECT_EQ(invoke("open_md_editor", R"({"path":"user_profile.md","title":"用户画像",)"
                                     R"("saveKind":"user_profile","agentId":null})"),
            "ok null");
  // The arguments use camel case and the answer snake case. An agentId given as null and a
  // workspace left out both come back as null.
  EXPECT_EQ(invoke("get_md_editor_target", "{}"),
            R"(ok {"path":"user_profile.md","title":"用户画像","save_kind":"user_profile",)"
            R"("agent_id":null,"workspace":null})");
  ASSERT_EQ(host_.built().size(), 1u);
  const core::WindowSpec built = host_.built()[0];
  EXPECT_EQ(built.label, "md-editor");
  EXPECT_EQ(built.title, "Quenlow 文档编辑");
  EXPECT_EQ((std::vector<int>{built.width, built.height, built.min_width, built.min_height}),
            (std::vector<int>{920, 680, 560, 420}));
  EXPECT_TRUE(built.decorated);
  EXPECT_TRUE(built.centered);

  EXPECT_EQ(invoke("open_md_editor", R"({"path":"soul.md","title":"协作风格",)"
                                     R"("saveKind":"awareness","agentId":"a","workspace":"/w"})"),
            "ok null");
  EXPECT_EQ(host_.built().size(), 1u);
  // The event carries nothing but the path. Title, save kind, agent and workspace must be fetched
  // with get_md_editor_target, so the target has to be in place before the event goes out.
  EXPECT_EQ(events(), (std::vector<std::string>{R"(md-editor:open {"path":"soul.md"})"}));
  EXPECT_EQ(host_.shown(), (std::vector<std::string>{"md-editor"}));
  EXPECT_EQ(invoke("get_md_editor_target", "{}"),
            R"(ok {"path":"soul.md","title":"协作风格","save_kind":"awareness",)"
            R"("agent_id":"a","workspace":"/w"})");
  // No debug line on any of the editor's paths.
  EXPECT_EQ(db::testing::read_text(dir_ / "debug.log"), "<missing>");
}

}  // namespace
}  // namespace quenlow::commands
