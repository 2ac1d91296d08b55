/*
 * Runs the skill-loading and file-presenting tools on real files in a temp folder and compares the
 * texts they return. The skill tests write SKILL.md files under the workspace, the application's
 * data folder or both, call the tool, and read the chat's references back from the database. The
 * file tests create files first and pass their absolute paths in JSON. Tests in both groups edit
 * the fixture's context_ before a call to take away a folder or a valid chat.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "db/queries.h"
#include "services/tools/file_tools_test.h"
#include "services/tools/tool_fixture.h"
#include "services/tools/tool_objects.h"

namespace quenlow::services::tools {
namespace {

using Json = nlohmann::json;
using testing::write_bytes;
namespace fs = std::filesystem;

class LoadSkill : public testing::ToolTest {
 protected:
  void skill(const fs::path& root, const std::string& id, std::string_view text) {
    fs::create_directories(root / id);
    write_bytes(root / id / "SKILL.md", text);
  }
  fs::path workspace_skills() const { return context_.workspace_dir / ".work" / "skills"; }
  fs::path app_skills() const { return context_.app.data_dir / "skills"; }
  // Flattens each reference to "kind:name", such as "skill:docx", so that one comparison covers
  // content, order and count. It asks for chat_id_, the fixture's own chat, whatever a test has
  // put in context_.chat_id.
  std::vector<std::string> refs() {
    std::vector<std::string> out;
    for (const auto& ref : db::queries::list_agent_refs(pool_, chat_id_)) {
      out.push_back(ref.kind + ":" + ref.name);
    }
    return out;
  }
};

TEST_F(LoadSkill, WorkspaceCopyWinsAndTheReferenceIsRecordedOnce) {
  skill(workspace_skills(), "docx", "---\nname: docx\n---\nworkspace body\n");
  skill(app_skills(), "docx", "app body");
  // The second round must give the same text without adding a second reference. The padded id is
  // trimmed before lookup and recording, and the front matter stays in the result.
  for (int i = 0; i < 2; ++i) {
    const ToolResult result = run_tool(kLoadSkillTool, {{"skill_id", "  docx  "}});
    ASSERT_TRUE(result.ok()) << result.text();
    EXPECT_EQ(result.text(), "---\nname: docx\n---\nworkspace body\n");
  }
  EXPECT_EQ(refs(), std::vector<std::string>{"skill:docx"});
}

TEST_F(LoadSkill, FallsBackToTheApplicationsSkills) {
  // A workspace folder for the skill is not enough to win: without a SKILL.md in it the
  // application's copy is used.
  fs::create_directories(workspace_skills() / "xlsx");
  write_bytes(workspace_skills() / "xlsx" / "manifest.json", "{}");
  skill(app_skills(), "xlsx", "app body");
  // Here the name SKILL.md exists in the workspace, so a bare existence check would pick it and
  // miss the application's file.
  fs::create_directories(workspace_skills() / "pptx" / "SKILL.md");  // a folder, not a file
  skill(app_skills(), "pptx", "pptx body");
  EXPECT_EQ(run_tool(kLoadSkillTool, {{"skill_id", "xlsx"}}).text(), "app body");
  EXPECT_EQ(run_tool(kLoadSkillTool, {{"skill_id", "pptx"}}).text(), "pptx body");
}

TEST_F(LoadSkill, FailureTexts) {
  EXPECT_EQ(run_tool(kLoadSkillTool, {{"skill_id", "../x"}}).text(), "无效的技能 id: ../x");
  EXPECT_EQ(run_tool(kLoadSkillTool, {{"skill_id", "a/b"}}).text(), "无效的技能 id: a/b");
  EXPECT_EQ(run_tool(kLoadSkillTool, {{"skill_id", "文档"}}).text(), "无效的技能 id: 文档");
  EXPECT_EQ(run_tool(kLoadSkillTool, {{"skill_id", "."}}).text(), "无效的技能 id: .");
  // Blank, non-string and absent ids share one answer; the number 3 is not turned into the id "3".
  for (const Json& args : {Json{{"skill_id", "   "}}, Json{{"skill_id", 3}}, Json::object()}) {
    EXPECT_EQ(run_tool(kLoadSkillTool, args).text(),
              "skill_id is required（请传入技能 id，例如 \"docx\"，id 见系统提示词技能目录）");
  }
  const ToolResult missing = run_tool(kLoadSkillTool, {{"skill_id", "canvas"}});
  EXPECT_FALSE(missing.ok());
  EXPECT_EQ(missing.text(), "Skill 'canvas' not found. 请核对系统提示词技能目录中的技能 id。");
  // None of the failed calls above may leave a reference behind.
  EXPECT_TRUE(refs().empty());
}

TEST_F(LoadSkill, ADatabaseFailureDoesNotFailTheCall) {
  skill(app_skills(), "docx", "body");
  // No chat has this id, so the reference cannot be stored, yet the skill's text must still come
  // back.
  context_.chat_id = "no-such-chat";
  EXPECT_EQ(run_tool(kLoadSkillTool, {{"skill_id", "docx"}}).text(), "body");
}

TEST_F(LoadSkill, WithoutAnApplicationFolderOnlyTheWorkspaceCounts) {
  skill(app_skills(), "docx", "body");
  // The file written above stays on disk; only the context forgets its folder. An empty path has
  // to mean "no application skills", since joining "skills" to it would give a path relative to
  // the current directory.
  context_.app.data_dir.clear();
  EXPECT_EQ(run_tool(kLoadSkillTool, {{"skill_id", "docx"}}).text(),
            "Skill 'docx' not found. 请核对系统提示词技能目录中的技能 id。");
}

class PresentFiles : public testing::ToolTest {
 protected:
  ToolResult present(const Json& files) { return run_tool(kPresentFilesTool, {{"files", files}}); }
};

TEST_F(PresentFiles, OneFile) {
  write_bytes(path("report.md"), "r");
  const std::string file = path("report.md").string();
  EXPECT_EQ(present(Json::array({{{"file_path", "  " + file + " "}}})).text(),
            "Presented 1 file(s):\n  - " + file +
                "\n\nWorkspace: " + context_.workspace_dir.string() + "\n");
}

TEST_F(PresentFiles, RejectionsBesideAnAcceptedFileAreANote) {
  write_bytes(path("a.md"), "a");
  const std::string file = path("a.md").string();
  const std::string missing = path("gone.md").string();
  // Two entries pass and two are rejected, so the call succeeds and the rejections move to the
  // note in input order. The repeated file is not merged: it is listed twice and counted twice.
  const ToolResult result = present(Json::array({{{"file_path", file}},
                                                 {{"file_path", "rel/b.md"}},
                                                 {{"file_path", missing}},
                                                 {{"file_path", file}}}));
  ASSERT_TRUE(result.ok()) << result.text();
  EXPECT_EQ(result.text(), "Presented 2 file(s):\n  - " + file + "\n  - " + file +
                               "\n\nWorkspace: " + context_.workspace_dir.string() +
                               "\n\nNote: 2 file(s) could not be presented:\n"
                               "  - rel/b.md: 路径必须是绝对路径\n  - " +
                               missing + ": 文件不存在（请核对路径，或先 Write 创建）");
}

TEST_F(PresentFiles, Failures) {
  const std::string folder = dir_.path().string();
  EXPECT_EQ(present(Json::array({{{"file_path", folder}}})).text(),
            "Cannot present any file:\n  - " + folder + ": 是目录，请交付具体文件");
  write_bytes(path("a.md"), "a");
  // An entry without file_path fails the whole call even beside a valid file, whereas a bad path
  // only costs its own entry.
  EXPECT_EQ(present(Json::array({{{"file_path", path("a.md").string()}}, {{"name", "x"}}})).text(),
            "每个文件必须提供 file_path 字段");
  EXPECT_EQ(present(Json::array({"/x"})).text(), "每个文件必须提供 file_path 字段");
  EXPECT_EQ(present(Json::array()).text(), "files 不能为空（只交付用户真正需要查看的成果文件）");
  EXPECT_EQ(
      run_tool(kPresentFilesTool, {{"files", "a"}}).text(),
      "files is required（请传入要交付的文件列表，例如 {\"files\":[{\"file_path\":\"...\"}]}）");
}

TEST_F(PresentFiles, EmptyWorkspaceGivesAnEmptyLine) {
  write_bytes(path("a.md"), "a");
  // The file lies directly in the temp folder and its path is absolute, so presenting it does not
  // depend on the workspace.
  context_.workspace_dir.clear();
  EXPECT_TRUE(present(Json::array({{{"file_path", path("a.md").string()}}}))
                  .text()
                  .ends_with("\n\nWorkspace: \n"));
}

}  // namespace
}  // namespace quenlow::services::tools
