// Skill catalogue lines: descriptions, the workspace's skill folders and the installed skills.
#include "services/agent/preparation/skill_lines.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "db/test_support.h"

namespace quenlow::services::agent {
namespace {

namespace fs = std::filesystem;
using db::testing::write_text;

// Checks how skill descriptions become catalogue lines of the form "- id: description". Workspace
// skills go straight from SKILL.md text to a line, while installed skills are first read into
// summaries, which are then filtered by mode and shortened. The text rules are tested on plain
// strings and hand-built summaries, the folder source on files in a temp folder. This helper
// counts whole pieces, so a multi-byte character counts once.
std::string repeat(std::string_view piece, int count) {
  std::string out;
  for (int index = 0; index < count; ++index) out += piece;
  return out;
}

TEST(TruncateChars, CutsPast200CharactersWithAnEllipsis) {
  // The limit counts characters, not bytes: "描" takes three bytes in UTF-8, so a limit of 200
  // bytes would cut inside the 67th character. The ellipsis comes on top, giving 201 characters.
  EXPECT_EQ(truncate_chars(repeat("描", 250)), repeat("描", 200) + "…");
  // Exactly 200 is still within the limit and gets no ellipsis.
  EXPECT_EQ(truncate_chars(repeat("a", 200)), repeat("a", 200));
  EXPECT_EQ(truncate_chars("  padded \n"), "padded");
}

struct DescriptionCase {
  // Also the suffix of the generated test's name, so it must be unique and made of letters, digits
  // or underscores.
  std::string name;
  std::string skill_md;
  // No value means that no text line was found at all. An empty string means that a line was found
  // but nothing was left of it.
  std::optional<std::string> description;
};

class WorkspaceDescription : public ::testing::TestWithParam<DescriptionCase> {};

TEST_P(WorkspaceDescription, ComesFromTheFrontMatterOrTheFirstTextLine) {
  const auto source = folder_skill_source();
  EXPECT_EQ(workspace_skill_description(*source, GetParam().skill_md), GetParam().description);
}

// Blank lines and "---" are passed over, and the first line left is taken without its hashes.
// "HashesOnly" thus stops at "###" and gives an empty text without going on to "body". Without a
// description key the front matter is read like other text, so "name: x" wins over the later "#
// Title".
INSTANTIATE_TEST_SUITE_P(
    Cases, WorkspaceDescription,
    ::testing::Values(
        DescriptionCase{"Heading", "\n---\n## Make slides\nbody", "Make slides"},
        DescriptionCase{"HashesOnly", "###\nbody", ""},
        DescriptionCase{"ChineseDescriptionWins",
                        "---\ndescription: en\ndescription_zh: \"中文\"\n---\nbody", "中文"},
        DescriptionCase{"FrontMatterWithoutDescription", "---\nname: x\n---\n# Title", "name: x"},
        DescriptionCase{"CrLfLines", "\r\n# Title\r\n", "Title"},
        DescriptionCase{"NothingButBlanks", "\n  \n---\n", std::nullopt}),
    [](const auto& param_info) { return param_info.param.name; });

TEST(WorkspaceSkillLines, ListTheSkillFoldersWithAReadableSkillFile) {
  db::testing::TempDir workspace;
  const fs::path skills = workspace.path() / ".work" / "skills";
  fs::create_directories(skills / "slides");
  // This folder has no SKILL.md, and "nolines" has one without a text line. Neither gets a line,
  // not even one with an empty description.
  fs::create_directories(skills / "empty");
  fs::create_directories(skills / "nolines");
  write_text(skills / "slides" / "SKILL.md", "# Slides\n");
  write_text(skills / "nolines" / "SKILL.md", "---\n");
  std::vector<std::string> lines = workspace_skill_lines(*folder_skill_source(), workspace.path());
  EXPECT_EQ(lines, std::vector<std::string>{"- slides: Slides"});
  EXPECT_TRUE(workspace_skill_lines(*folder_skill_source(), fs::path()).empty());
}

TEST(InstalledSkillLines, VisibilityAndModesDecide) {
  // An absent mode list means every mode, an empty one means none, and "public" lists a skill
  // whatever its modes say. Being disabled outweighs all of that. So "empty-modes" appears
  // nowhere, although it differs from "no-modes" only in having a list.
  const std::vector<SkillSummary> skills = {
      {"code-only", "c", true, "private", std::vector<std::string>{"code"}},
      {"no-modes", "n", true, std::nullopt, std::nullopt},
      {"empty-modes", "e", true, std::nullopt, std::vector<std::string>{}},
      {"public", "p", true, "public", std::vector<std::string>{}},
      {"disabled", "d", false, "public", std::nullopt},
      {"long", repeat("x", 250), true, std::nullopt, std::nullopt},
  };
  // The lines keep the order of the summaries, and the long description is shortened just like a
  // workspace one.
  EXPECT_EQ(installed_skill_lines(skills, "code"),
            (std::vector<std::string>{"- code-only: c", "- no-modes: n", "- public: p",
                                      "- long: " + repeat("x", 200) + "…"}));
  EXPECT_EQ(installed_skill_lines(skills, "chat"),
            (std::vector<std::string>{"- no-modes: n", "- public: p",
                                      "- long: " + repeat("x", 200) + "…"}));
}

TEST(FolderSkillSource, ReadsManifestsAndSkillFilesAsTheyLie) {
  db::testing::TempDir data;
  const auto source = folder_skill_source();
  // This has to come before any folder is made below, as it covers the first look into a data
  // folder without "skills".
  EXPECT_TRUE(source->installed_skills(data.path()).empty());
  EXPECT_TRUE(fs::is_directory(data.path() / "skills"));  // created when absent

  const fs::path skills = data.path() / "skills";
  fs::create_directories(skills / "docx");
  write_text(skills / "docx" / "manifest.json",
             R"({"id":"docx","name":"Word","description":"Word files","version":"1",)"
             R"("visibility":"public","modes":["code"]})");
  fs::create_directories(skills / "md");
  write_text(skills / "md" / "SKILL.md", "---\ndescription: Markdown\nmodes: \"a\",\"b\"\n---\n");
  fs::create_directories(skills / "bad");
  // The version is a number where the docx manifest has a string. Such a manifest drops the whole
  // skill: the SKILL.md beside it is not used as a fallback.
  write_text(skills / "bad" / "manifest.json", R"({"id":"bad","version":1})");
  write_text(skills / "bad" / "SKILL.md", "---\ndescription: ignored\n---\n");
  fs::create_directories(skills / "off");
  // Without a description in the front matter an installed skill gets a fixed text, not its
  // heading as a workspace skill would.
  write_text(skills / "off" / "SKILL.md", "# Off");
  // The file's presence disables the skill; its content "0" makes no difference.
  write_text(skills / "off" / ".disabled", "0");
  write_text(skills / "file.txt", "not a skill");

  std::vector<SkillSummary> found = source->installed_skills(data.path());
  // Directory iteration has no specified order, so the result is sorted before it is indexed.
  std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.id < b.id; });
  ASSERT_EQ(found.size(), 3U);
  EXPECT_EQ(found[0].id, "docx");
  EXPECT_EQ(found[0].description, "Word files");
  EXPECT_EQ(found[0].visibility, "public");
  EXPECT_EQ(found[0].modes, std::vector<std::string>{"code"});
  EXPECT_EQ(found[1].id, "md");
  EXPECT_EQ(found[1].description, "Markdown");
  EXPECT_FALSE(found[1].modes);  // the quotes are gone: no JSON array
  EXPECT_TRUE(found[1].enabled);
  EXPECT_EQ(found[2].id, "off");
  EXPECT_EQ(found[2].description, "从 SKILL.md 加载的技能");
  EXPECT_FALSE(found[2].enabled);
}

}  // namespace
}  // namespace quenlow::services::agent
