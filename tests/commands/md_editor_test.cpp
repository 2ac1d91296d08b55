// The Markdown editor's documents through the dispatcher: each save kind reaches its own file or
// agent row, its requirements are checked before anything is touched, a save against a target
// that has changed is refused, and saved memory reaches the bound workspace.
#include "commands/md_editor.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "command_fixture.h"
#include "commands/md_editor_state.h"
#include "db/queries.h"
#include "db/test_support.h"
#include "services/agent_files/awareness_files.h"
#include "services/agent_files/paths.h"
#include "services/agent_files/workspace_key.h"
#include "support/json/io.h"

namespace quenlow::commands {
namespace {

namespace fs = std::filesystem;
using db::testing::read_text;
using db::testing::write_text;

// This agent needs both a database row, for the style cases, and the awareness folder that the
// fixture makes. The `update_agent` call below spells the same id out, so the two must stay equal.
constexpr const char* kAgent = "builtin-xiaoq";

// `open` leaves a current target behind, and `read` and `save` send none of their own, so each
// acts on whatever was opened last. The constructor prepares awareness files for `kAgent` alone;
// other agent ids start without a folder.
class MdEditorCommands : public CommandFixture {
 protected:
  MdEditorCommands() {
    app_.states().manage(std::make_shared<md_editor::MdEditorState>());
    services::agent_files::ensure_awareness_files(dir_, kAgent);
  }

  // Opens the editor on a target given as the page sends it.
  void open(const std::string& args_json) {
    // A failed ASSERT returns from this helper only. The calling test goes on, with the previous
    // target possibly still current.
    ASSERT_EQ(invoke("open_md_editor", args_json), "ok null") << args_json;
  }
  // A null `agent` or an empty `workspace` leaves its key out of the arguments altogether, which
  // the requirement cases need in order to tell an absent value from a blank one.
  void open(const std::string& kind, const std::string& path, const char* agent = kAgent,
            const std::optional<std::string>& workspace = std::nullopt) {
    json::Value args = json::Value::object();
    args["path"] = path;
    args["title"] = "文档";
    args["saveKind"] = kind;
    if (agent) args["agentId"] = agent;
    if (workspace) args["workspace"] = *workspace;
    open(json::write(args));
  }
  std::string read() { return invoke("read_md_editor_content", "{}"); }
  std::string save(const std::string& content) {
    // `json::write` quotes and escapes the content, so line breaks and quotes inside it arrive
    // unchanged.
    return invoke("save_md_document", R"({"content":)" + json::write(content) + "}");
  }
  // Every path below the data folder with its size, to see that nothing changed.
  std::set<std::string> snapshot() const {
    std::set<std::string> entries;
    for (const auto& entry : fs::recursive_directory_iterator(dir_)) {
      // Folders are recorded with the word "dir" in place of a size, so a newly made empty folder
      // also shows up as a difference.
      const std::string size =
          entry.is_regular_file() ? std::to_string(entry.file_size()) : std::string("dir");
      entries.insert(entry.path().string() + " " + size);
    }
    return entries;
  }

  fs::path awareness_ = services::agent_files::agent_awareness_dir(dir_, kAgent);
  // Only a path at first. Tests that need the folder create it themselves.
  fs::path ws_ = dir_ / "ws";
};

TEST_F(MdEditorCommands, EachKindReadsAndWritesItsOwnDocument) {
  fs::create_directories(ws_);
  // Memory lives in a folder chosen by agent and workspace together, so the expected path is built
  // from the same workspace key.
  const fs::path memory = services::agent_files::agent_memory_path(
                              dir_, kAgent, services::agent_files::workspace_key(ws_.string())) /
                          "memory.md";
  struct Case {
    std::string kind;
    std::string path;
    const char* agent;
    std::optional<std::string> workspace;
    fs::path file;
  };
  // `file` is where the save must land. The profile row gives a made-up path, agent and workspace,
  // and all three are ignored. Awareness rows use only the last path component, with both slash
  // kinds as separators: `C:\Users\me\voice.md` ends up as `voice.md` in the awareness folder.
  const std::vector<Case> cases = {
      {"user_profile", "ignored/x.md", "nobody", "/nowhere", dir_ / "user_profile.md"},
      {"awareness", "soul.md", kAgent, std::nullopt, awareness_ / "soul.md"},
      {"awareness", "/elsewhere/agents.md", kAgent, std::nullopt, awareness_ / "agents.md"},
      {"awareness", "C:\\Users\\me\\voice.md", kAgent, std::nullopt, awareness_ / "voice.md"},
      // Only the exact name is the workspace's file.
      {"awareness", "claude.md", kAgent, ws_.string(), awareness_ / "claude.md"},
      {"awareness", "CLAUDE.md", kAgent, ws_.string(), ws_ / "CLAUDE.md"},
      {"mid_memory", "memory.md", kAgent, ws_.string(), memory},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.kind + " " + row.path);
    open(row.kind, row.path, row.agent, row.workspace);
    // The mix of `\n` and `\r\n` shows that line endings are kept as given.
    const std::string content = "# " + row.path + "\n\n- 一条\r\n";
    EXPECT_EQ(save(content), "ok null");
    EXPECT_EQ(read_text(row.file), content);
    EXPECT_EQ(read(), "ok " + json::write(content));
    // Saving an empty text empties the file and does not delete it. `read_text` gives `<missing>`
    // for an absent file, so the empty result proves that it is still there.
    EXPECT_EQ(save(""), "ok null");
    EXPECT_EQ(read_text(row.file), "");
  }
}

TEST_F(MdEditorCommands, RequirementsAreCheckedInOrderAndNothingIsTouched) {
  struct Case {
    std::string kind;
    std::string path;
    const char* agent;
    std::optional<std::string> workspace;
    std::string error;
  };
  // Rows lacking several things fix the order of the checks: the first has neither agent nor
  // workspace, and the agent is reported. A workspace of a space, a tab and U+3000 counts as
  // unbound. `notes/..` fails because its last component is `..`, which is no file name.
  const std::vector<Case> cases = {
      {"awareness", "CLAUDE.md", nullptr, std::nullopt, "缺少智能体 id"},
      {"awareness", "CLAUDE.md", kAgent, std::nullopt, "未绑定工作目录"},
      {"awareness", "CLAUDE.md", kAgent, " \t\u3000", "未绑定工作目录"},
      {"awareness", "", kAgent, "/w", "无效的文件路径"},
      {"awareness", "notes/..", kAgent, "/w", "无效的文件路径"},
      {"awareness", "soul.md", "..\\x", std::nullopt, "智能体不存在"},
      {"awareness", "soul.md", "a:b", std::nullopt, "智能体不存在"},
      {"awareness", "soul.md", "..", std::nullopt, "智能体不存在"},
      {"mid_memory", "m.md", nullptr, "/w", "缺少智能体 id"},
      {"mid_memory", "m.md", "..\\x", "/w", "智能体不存在"},
      {"mid_memory", "m.md", kAgent, std::nullopt, "未绑定工作目录"},
      {"style", "style.md", nullptr, std::nullopt, "缺少智能体 id"},
      {"style", "style.md", "nobody", std::nullopt, "智能体不存在"},
  };
  // Taken after the fixture has made its files, so any difference at the end comes from the
  // refused calls.
  const std::set<std::string> before = snapshot();
  for (const Case& row : cases) {
    SCOPED_TRACE(row.kind + " " + row.path + " " + (row.agent ? row.agent : "<none>"));
    open(row.kind, row.path, row.agent, row.workspace);
    EXPECT_EQ(read(), "err " + row.error);
    EXPECT_EQ(save("x"), "err " + row.error);
  }
  // Kinds match by exact case. Opening an unknown kind succeeds; the error comes at read or save,
  // each with its own wording.
  for (const char* kind : {"Awareness", "profile"}) {
    open(kind, "soul.md");
    EXPECT_EQ(read(), std::string("err 未知的文档类型：") + kind);
    EXPECT_EQ(save("x"), std::string("err 未知的保存类型：") + kind);
  }
  EXPECT_EQ(snapshot(), before);
}

TEST_F(MdEditorCommands, MissingFilesReadEmptyAndOtherFailuresAnswerTheirText) {
  open("awareness", "new.md");
  EXPECT_EQ(read(), R"(ok "")");
  // A folder in the file's place gives a read failure other than "not found", and only "not found"
  // may read as empty here.
  fs::create_directories(awareness_ / "folder.md");
  open("awareness", "folder.md");
  EXPECT_EQ(read(), "err Is a directory");

  // The bytes 0xFF and 0xFE never occur in UTF-8. The profile read reports them, while the memory
  // read below answers an empty text for 0xFF.
  write_text(dir_ / "user_profile.md", "\xff\xfe");
  open("user_profile", "user_profile.md");
  EXPECT_EQ(read(), "err stream did not contain valid UTF-8");

  // The memory read forgives everything; its save makes the folders of a new workspace.
  open("mid_memory", "memory.md", kAgent, "/new/ws");
  EXPECT_EQ(read(), R"(ok "")");
  EXPECT_EQ(save("- 新"), "ok null");
  const fs::path memory = services::agent_files::agent_memory_path(
      dir_, kAgent, services::agent_files::workspace_key("/new/ws"));
  EXPECT_EQ(read_text(memory / "memory.md"), "- 新");
  write_text(memory / "memory.md", "\xff");
  EXPECT_EQ(read(), R"(ok "")");

  // An awareness save makes no folder.
  open("awareness", "soul.md", "agent-without-folder");
  EXPECT_EQ(save("x"), "err No such file or directory");
  // The failed save must not leave a partly made agent folder behind.
  EXPECT_FALSE(fs::exists(services::agent_files::agent_dir(dir_, "agent-without-folder")));
  open("awareness", "CLAUDE.md", kAgent, (dir_ / "missing-ws").string());
  EXPECT_EQ(save("x"), "err No such file or directory");
}

TEST_F(MdEditorCommands, TheStyleIsTheAgentsOwnTextOrItsPreset) {
  // Sets both style columns through the ordinary agent command, so each step below starts from a
  // known pair. The editor stays open on the style, and every read picks up the new values.
  auto style = [&](const std::string& preset, const std::string& prompt) {
    ASSERT_EQ(
        invoke("update_agent", R"({"id":"builtin-xiaoq","stylePreset":)" + json::write(preset) +
                                   R"(,"stylePrompt":)" + json::write(prompt) + "}"),
        "ok null");
  };
  open("style", "style.md");
  // A prompt of only whitespace counts as no text of its own, so the preset's text is answered.
  style("efficient", " \n ");
  EXPECT_EQ(read(),
            R"(ok "直接给结果，少废话：只给关键结论与必要步骤，不铺垫、不展开，用户追问再补充。")");
  // Preset names match by exact case, so this one is unknown and gives an empty text, not an
  // error.
  style("Efficient", "");
  EXPECT_EQ(read(), R"(ok "")");
  // Own text wins over the preset and comes back with its outer spaces intact.
  style("efficient", " 我的风格 ");
  EXPECT_EQ(read(), R"(ok " 我的风格 ")");

  // The preset is still `efficient` here. Clearing the prompt alone would bring the preset's text
  // back on the next read, so the save has to clear both.
  EXPECT_EQ(save(""), "ok null");
  EXPECT_EQ(read(), R"(ok "")");
  const db::Agent agent = *db::queries::get_agent(*app_.state<db::Pool>(), kAgent);
  EXPECT_EQ(agent.style_preset, "");
  EXPECT_EQ(agent.style_prompt, "");
}

TEST_F(MdEditorCommands, ASaveForATargetThatIsNoLongerCurrentIsRefused) {
  open("user_profile", "user_profile.md");
  // The target is the JSON after "ok ", handed back verbatim with the save as the page's proof of
  // which document it loaded.
  const std::string loaded = invoke("get_md_editor_target", "{}").substr(3);
  const std::string profile = read_text(dir_ / "user_profile.md");
  open("awareness", "soul.md");
  const std::string soul = read_text(awareness_ / "soul.md");

  // The content belongs to the profile, but the current target is now `soul.md`. Neither file may
  // take it: both are compared with their earlier text.
  EXPECT_EQ(invoke("save_md_document", R"({"content":"x","target":)" + loaded + "}"),
            std::string("err ") + md_editor::kTargetChanged);
  EXPECT_EQ(read_text(dir_ / "user_profile.md"), profile);
  EXPECT_EQ(read_text(awareness_ / "soul.md"), soul);

  const std::string current = invoke("get_md_editor_target", "{}").substr(3);
  EXPECT_EQ(invoke("save_md_document", R"({"content":"新的","target":)" + current + "}"),
            "ok null");
  EXPECT_EQ(read_text(awareness_ / "soul.md"), "新的");
}

TEST_F(MdEditorCommands, SavedAwarenessAndMemoryAreMirroredIntoTheBoundWorkspace) {
  fs::create_directories(ws_);
  // The mirror's place comes from this setting, not from the opened target: the awareness target
  // below names no workspace at all.
  db::queries::set_setting(*app_.state<db::Pool>(), "workspace_dir", ws_.string());
  const fs::path mirror = ws_ / ".quenlow" / "agents" / kAgent;

  open("awareness", "soul.md");
  EXPECT_EQ(save("# 灵魂"), "ok null");
  EXPECT_EQ(read_text(mirror / "awareness" / "soul.md"), "# 灵魂");
  open("mid_memory", "memory.md", kAgent, ws_.string());
  EXPECT_EQ(save("- 用 pnpm"), "ok null");
  // In the mirror, memory lies directly in the agent's folder, without the workspace key that the
  // data folder uses.
  EXPECT_EQ(read_text(mirror / "memory.md"), "- 用 pnpm");
  // The profile is not an agent's file: nothing new is mirrored for it.
  open("user_profile", "user_profile.md");
  EXPECT_EQ(save("我"), "ok null");
  EXPECT_EQ(read_text(ws_ / ".quenlow" / "user_profile.md"), "<missing>");
}

}  // namespace
}  // namespace quenlow::commands
