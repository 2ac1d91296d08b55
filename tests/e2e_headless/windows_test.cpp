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

#include "child_process.h"

namespace quenlow::e2e {
namespace {

using namespace std::chrono_literals;
using Json = nlohmann::json;
namespace fs = std::filesystem;

class WindowsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = ::testing::TempDir() + "windows_XXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    for (const char* folder : {"data", "run", "ws"}) fs::create_directories(root_ / folder);
    process_ = std::make_unique<ChildProcess>(
        QUENLOW_BINARY, std::vector<std::string>{"--headless"},
        std::map<std::string, std::string>{{"QUENLOW_DATA_DIR", (root_ / "data").native()},
                                           {"XDG_RUNTIME_DIR", (root_ / "run").native()},
                                           {"QUENLOW_LOG", ""}});
  }
  void TearDown() override {
    process_.reset();
    fs::remove_all(root_);
  }

  // The answer of one call: {"ok": …} or {"err": …}.
  Json call(const std::string& cmd, const Json& args = Json::object()) {
    const int id = ++next_id_;
    process_->send(Json{{"id", id}, {"cmd", cmd}, {"args", args}}.dump());
    const std::string head = R"({"id":)" + std::to_string(id) + ",";
    const std::optional<std::string> line = process_->read_until(head, 20s);
    if (!line) return Json{{"err", "<no answer>"}};
    Json answer = Json::parse(line->substr(line->find(head)));
    answer.erase("id");
    return answer;
  }

  // The event lines read so far.
  std::vector<Json> events() const {
    std::vector<Json> found;
    for (const std::string& line : process_->lines()) {
      if (line.rfind(R"({"event":)", 0) == 0) found.push_back(Json::parse(line));
    }
    return found;
  }

  static std::string read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  fs::path root_;
  int next_id_ = 0;
  std::unique_ptr<ChildProcess> process_;
};

const Json kOk = Json{{"ok", nullptr}};

TEST_F(WindowsTest, OpeningTheViewerTwiceBuildsOneWindowThenSwitchesIt) {
  EXPECT_EQ(call("get_artifact_viewer_path"), (Json{{"ok", nullptr}}));
  EXPECT_EQ(call("open_artifact_window", {{"filePath", "/w/a.html"}}), kOk);
  EXPECT_TRUE(events().empty());
  EXPECT_EQ(call("open_artifact_window", {{"filePath", "/w/b.png"}}), kOk);
  EXPECT_EQ(
      events(),
      (std::vector<Json>{{{"event", "artifact:open"}, {"payload", {{"filePath", "/w/b.png"}}}}}));
  EXPECT_EQ(call("get_artifact_viewer_path"), (Json{{"ok", "/w/b.png"}}));
}

TEST_F(WindowsTest, TheEditorSavesItsTargetAndTheSaveReachesTheBoundWorkspace) {
  EXPECT_EQ(call("read_md_editor_content"), (Json{{"err", "没有待编辑的文档"}}));
  const Json created = call("create_agent", {{"name", "写手"}});
  ASSERT_TRUE(created.contains("ok")) << created.dump();
  const std::string id = created["ok"]["id"];
  const fs::path ws = root_ / "ws";
  EXPECT_EQ(call("set_setting", {{"key", "workspace_dir"}, {"value", ws.native()}}), kOk);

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
  EXPECT_EQ(events(),
            (std::vector<Json>{{{"event", "md-editor:open"}, {"payload", {{"path", "soul.md"}}}}}));
  const Json soul = call("read_md_editor_content");
  EXPECT_EQ(soul["ok"], read(root_ / "data" / "agents" / id / "awareness" / "soul.md"));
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
  EXPECT_EQ(call("save_md_document", {{"content", "- 用 pnpm"}}), kOk);
  EXPECT_EQ(read(ws / ".quenlow" / "agents" / id / "memory.md"), "- 用 pnpm");
}

}  // namespace
}  // namespace quenlow::e2e
