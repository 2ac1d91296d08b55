/*
 * Checks how built-in skills are copied from a source root into the data folder, and how the skill
 * commands then list, toggle and refuse to install them. Most seeding tests build a small source
 * tree with sources(), run seed() on it and judge the result by the captured log lines, one per
 * copied skill, and by the files under installed(). Whether a skill is copied again depends on the
 * version in its manifest.json, so many tests work by altering that file on one side. The command
 * tests go through invoke and look at the marker file .disabled.
 */
#include "commands/skills.h"

#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "command_fixture.h"
#include "commands/skill_seeding.h"
#include "db/test_support.h"
#include "support/json/json.h"
#include "support/json/lookup.h"
#include "support/log/logger.h"

namespace quenlow::commands {
namespace {

namespace fs = std::filesystem;
using skills::kBuiltinSkillIds;

// Creates missing parent folders and replaces an existing file's content. Binary mode keeps the
// bytes as given, which the malformed manifests below rely on.
void write(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << text;
}

// A file that cannot be opened reads as an empty string, so comparing with non-empty text also
// proves that the file exists.
std::string read(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class SkillsTest : public CommandFixture {
 protected:
  SkillsTest() { log::init({log::Output::kStderr, std::string("")}); }

  // A source root holding the five built-in skills at `version`.
  fs::path sources(const std::string& version) {
    // Each call writes to the same root. A second call with another version therefore turns the
    // earlier source into the new one, and a path returned before still points at it.
    fs::path root = source_dir_.path() / "skills";
    for (auto id : kBuiltinSkillIds) {
      write(root / id / "SKILL.md", "---\nname: " + std::string(id) + "\n---\nbody " + version);
      write(root / id / "manifest.json", R"({"id":")" + std::string(id) +
                                             R"(","name":"N","description":"D","version":")" +
                                             version + R"("})");
      write(root / id / "assets" / "template.txt", "template " + version);
    }
    return root;
  }
  void seed(const fs::path& root) { skills::seed_builtin_skills_from(root, dir_); }
  fs::path installed(std::string_view id) { return dir_ / "skills" / id; }

  // Kept apart from dir_, the data folder, so that the source and the installed copies never share
  // a path.
  db::testing::TempDir source_dir_;
};

// The expected lines follow the order of ids, so comparing them also checks the order in which
// skills were copied.
std::vector<std::string> seeded_lines(const std::vector<std::string>& ids) {
  std::vector<std::string> lines;
  for (const auto& id : ids)
    lines.push_back("quenlow::commands::skills: seeded/updated builtin skill " + id);
  return lines;
}

TEST_F(SkillsTest, AFreshDataFolderGetsTheFiveInOrderAndASecondSeedingCopiesNothing) {
  fs::path root = sources("1.0.0");
  db::testing::LogCapture capture({"quenlow::commands::skills"});
  seed(root);
  EXPECT_EQ(capture.lines(), seeded_lines({"docx", "xlsx", "pptx", "image_generation", "canvas"}));
  EXPECT_EQ(read(installed("pptx") / "assets" / "template.txt"), "template 1.0.0");
  // Started after the first seeding, so it holds only what the second one logs; the first capture
  // already has five lines.
  db::testing::LogCapture second({"quenlow::commands::skills"});
  seed(root);
  EXPECT_TRUE(second.lines().empty());
}

TEST_F(SkillsTest, AnotherVersionIsCopiedOverWithoutDeletingWhatTheUserAdded) {
  seed(sources("1.0.0"));
  write(installed("docx") / ".disabled", "1");
  write(installed("docx") / "notes.md", "mine");
  write(installed("xlsx") / "SKILL.md", "edited by the user");
  // Versions are compared for equality, not order: an installed 1.0.1 is still replaced by the
  // shipped 1.0.
  write(installed("pptx") / "manifest.json", R"({"version":"1.0.1"})");  // newer than shipped
  write(installed("canvas") / "manifest.json", "not json");
  fs::path root = sources("1.0");                           // "1.0" and "1.0.0" differ
  fs::remove(root / "image_generation" / "manifest.json");  // no version: copied every time
  db::testing::LogCapture capture({"quenlow::commands::skills"});
  seed(root);
  EXPECT_EQ(capture.lines(), seeded_lines({"docx", "xlsx", "pptx", "image_generation", "canvas"}));
  EXPECT_EQ(read(installed("docx") / ".disabled"), "1");
  EXPECT_EQ(read(installed("docx") / "notes.md"), "mine");
  // The version changed from 1.0.0 to 1.0, so the user's edit of a shipped file is overwritten.
  // Only files the source does not have, such as notes.md and .disabled, survive.
  EXPECT_EQ(read(installed("xlsx") / "SKILL.md"), "---\nname: xlsx\n---\nbody 1.0");
  db::testing::LogCapture again({"quenlow::commands::skills"});
  seed(root);
  // Four installed manifests now say 1.0 and match their source. The image_generation source has
  // no version to match, so it is copied again.
  EXPECT_EQ(again.lines(), seeded_lines({"image_generation"}));
}

TEST_F(SkillsTest, AnEditThatMatchesTheShippedVersionIsLeftAlone) {
  fs::path root = sources("2");
  seed(root);
  // Only SKILL.md changes and the installed manifest still says 2. Seeding compares versions, not
  // contents, so the edit stays.
  write(installed("docx") / "SKILL.md", "my own instructions");
  seed(root);
  EXPECT_EQ(read(installed("docx") / "SKILL.md"), "my own instructions");
}

TEST_F(SkillsTest, ASourceWithoutSkillMdIsNeverCopied) {
  fs::path root = sources("1");
  // The manifest and assets of xlsx remain in the source; the absence of SKILL.md alone is enough
  // to skip it. Two seedings give two log lines, since the report is repeated each time.
  fs::remove(root / "xlsx" / "SKILL.md");
  db::testing::LogCapture capture({"quenlow::commands::skills"});
  seed(root);
  seed(root);
  auto lines = capture.lines();
  EXPECT_EQ(std::count(lines.begin(), lines.end(),
                       "quenlow::commands::skills: builtin skill source missing: " +
                           (root / "xlsx").string()),
            2);
  EXPECT_FALSE(fs::exists(installed("xlsx")));
}

TEST_F(SkillsTest, ACopyThatFailsIsOneWarning) {
  fs::path root = sources("1");
  // A plain file at the destination path makes the folder copy fail with error 20. docx is seeded
  // first, so its warning is the first captured line; the lines after it are not checked.
  write(dir_ / "skills" / "docx", "a file where the folder goes");
  db::testing::LogCapture capture({"quenlow::commands::skills"});
  seed(root);
  auto lines = capture.lines();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(
      lines[0],
      "quenlow::commands::skills: seed builtin skill docx failed: Not a directory (os error 20)");
}

TEST_F(SkillsTest, TheSourceRootPrefersUpSkills) {
  fs::path resources = source_dir_.path() / "resources";
  // Neither folder exists yet, so resources/skills is the fallback and is returned without having
  // to exist. Creating _up_/skills, even as a plain file, switches the result.
  EXPECT_EQ(skills::resolve_skills_resource_dir(resources), resources / "skills");
  write(resources / "_up_" / "skills", "a file counts too");
  EXPECT_EQ(skills::resolve_skills_resource_dir(resources), resources / "_up_" / "skills");
}

TEST_F(SkillsTest, ManifestVersions) {
  fs::path folder = source_dir_.path() / "m";
  EXPECT_EQ(skills::read_manifest_version(folder), std::nullopt);
  // The text is returned untrimmed, as "1.0 " shows, and a number is not converted to a string. A
  // missing file, broken JSON and a root that is not an object all give nullopt.
  for (auto [text, expected] : std::vector<std::pair<std::string, std::optional<std::string>>>{
           {R"({"version":"1.0 "})", "1.0 "},
           {R"({"version":1})", std::nullopt},
           {R"({"version":null})", std::nullopt},
           {R"(["1.0"])", std::nullopt},
           {R"({"name":"no version"})", std::nullopt},
           {"{", std::nullopt}}) {
    write(folder / "manifest.json", text);
    EXPECT_EQ(skills::read_manifest_version(folder), expected) << text;
  }
}

// A manifest's version as it was read before: the generic value and a lookup.
std::optional<std::string> version_through_the_tree(const std::string& text) {
  try {
    const json::Value value = json::parse(text);
    // find_string returns a pointer, so the text is copied into the result before value goes out
    // of scope.
    const std::string* version = json::find_string(value, "version");
    return version ? std::optional<std::string>(*version) : std::nullopt;
  } catch (const json::Error&) {
    return std::nullopt;
  }
}

TEST_F(SkillsTest, ManifestVersionsReadAsTheTreeReadThem) {
  fs::path folder = source_dir_.path() / "m";
  // The inputs cover places where two JSON readers could differ: repeated keys, wrong types,
  // escapes and a lone surrogate, invalid UTF-8, numbers out of range, a byte order mark and
  // trailing text. With the enclosing object, 126 and 127 brackets nest 127 and 128 levels deep.
  // The explicit length 17 keeps the NUL byte after the 16 characters of JSON.
  for (const std::string& text : std::vector<std::string>{
           R"({"version":"1","version":"2"})",
           R"({"version":"1","version":2})",
           R"({"version":2,"version":"3"})",
           R"({"version":{"major":1}})",
           R"({"version":["1"]})",
           R"({"name":"n","dependencies":{"a":"^1.0.0","b":[1,{"c":null}]},"version":"4"})",
           R"({"version":"1.\u0030-\u00e9\ud83d\ude00\"\\"})",
           R"({"version":"\ud800"})",
           R"({"version":"\q"})",
           "{\"version\":\"bad \xFF\"}",
           R"({"size":18446744073709551616,"min":-9223372036854775809,"version":"5"})",
           R"({"size":1e400,"version":"6"})",
           R"({"size":1e-400,"version":"7"})",
           R"({"size":01,"version":"8"})",
           "{\"version\":\"9\"," + std::string(130, '[') + "}",
           "{\"deep\":" + std::string(126, '[') + std::string(126, ']') + ",\"version\":\"10\"}",
           "{\"deep\":" + std::string(127, '[') + std::string(127, ']') + ",\"version\":\"11\"}",
           "\xEF\xBB\xBF{\"version\":\"12\"}",
           std::string("{\"version\":\"13\"}\0", 17),
           " \n{\"version\":\"14\"}\t\r\n",
           R"({"version":"15"} {})",
           R"({"version":"16",})",
           R"("17")",
           "null",
           "",
       }) {
    write(folder / "manifest.json", text);
    EXPECT_EQ(skills::read_manifest_version(folder), version_through_the_tree(text)) << text;
  }
  // Agreement alone would also hold if both readers returned nothing, so one result is fixed here:
  // the later "3" counts although the first version is a number.
  write(folder / "manifest.json", R"({"version":2,"version":"3"})");
  EXPECT_EQ(skills::read_manifest_version(folder), "3");
}

TEST_F(SkillsTest, TheProgramShipsItsFiveSkillsAndListsThem) {
  // Uses the real resource folder instead of a generated tree, so a shipped skill lacking SKILL.md
  // or a readable version fails here.
  fs::path shipped = skills::resolve_skills_resource_dir(QUENLOW_RESOURCES_DIR);
  for (auto id : kBuiltinSkillIds) {
    EXPECT_TRUE(fs::is_regular_file(shipped / id / "SKILL.md")) << id;
    EXPECT_TRUE(skills::read_manifest_version(shipped / id)) << id;
  }
  seed(shipped);
  std::string answer = invoke("list_skills", "{}");
  ASSERT_EQ(answer.rfind("ok ", 0), 0u) << answer;
  auto listed = nlohmann::json::parse(answer.substr(3));
  // A set ignores order and repeats, so this compares only which ids are listed.
  std::set<std::string> ids;
  for (const auto& skill : listed) {
    ids.insert(skill["id"]);
    EXPECT_TRUE(skill["enabled"].get<bool>());
    EXPECT_TRUE(skill["installed"].get<bool>());
    EXPECT_FALSE(skill["description"].get<std::string>().empty());
  }
  EXPECT_EQ(ids, (std::set<std::string>{kBuiltinSkillIds.begin(), kBuiltinSkillIds.end()}));
}

TEST_F(SkillsTest, ToggleWritesAndDeletesTheMarker) {
  write(dir_ / "skills" / "mine" / "SKILL.md", "---\nname: Mine\n---\n");
  EXPECT_EQ(invoke("toggle_skill", R"({"id":"mine","enabled":false})"), "ok null");
  // Disabling twice is accepted: the second call finds the marker in place and still answers null.
  EXPECT_EQ(invoke("toggle_skill", R"({"id":"mine","enabled":false})"), "ok null");
  EXPECT_EQ(read(dir_ / "skills" / "mine" / ".disabled"), "1");
  std::string listed = invoke("list_skills", "{}");
  // The front matter gives only a name, so the description and version in the answer are fallback
  // values.
  EXPECT_NE(
      listed.find(
          R"({"id":"mine","name":"Mine","description":"从 SKILL.md 加载的技能","version":"1.0.0","enabled":false)"),
      std::string::npos)
      << listed;
  EXPECT_EQ(invoke("toggle_skill", R"({"id":"mine","enabled":true})"), "ok null");
  EXPECT_FALSE(fs::exists(dir_ / "skills" / "mine" / ".disabled"));
}

TEST_F(SkillsTest, ToggleOfWhatIsNoSkillFolder) {
  // Disabling needs an existing skill folder, while enabling one that is not there succeeds
  // because there is no marker to delete. The ids with dots, separators or a colon must not be
  // taken as paths.
  for (const char* id : {"missing", "..", ".", "", "a\\\\b", "a/b", "c:d"}) {
    std::string args = nlohmann::json{{"id", id}, {"enabled", false}}.dump();
    EXPECT_EQ(invoke("toggle_skill", args), "err 技能不存在") << id;
    args = nlohmann::json{{"id", id}, {"enabled", true}}.dump();
    EXPECT_EQ(invoke("toggle_skill", args), "ok null") << id;
  }
  EXPECT_FALSE(fs::exists(dir_ / "skills" / "missing"));
  // Followed as a path, ".." would lead from the skills folder up to dir_ and leave the marker
  // there.
  EXPECT_FALSE(fs::exists(dir_ / ".disabled"));
}

TEST_F(SkillsTest, AFolderAsMarkerStaysAndKeepsTheSkillDisabled) {
  write(dir_ / "skills" / "mine" / "SKILL.md", "x");
  // With a folder in the marker's place, enabling answers null yet leaves the folder where it is,
  // and disabling fails because a file cannot be written over a folder.
  fs::create_directories(dir_ / "skills" / "mine" / ".disabled");
  EXPECT_EQ(invoke("toggle_skill", R"({"id":"mine","enabled":true})"), "ok null");
  EXPECT_TRUE(fs::is_directory(dir_ / "skills" / "mine" / ".disabled"));
  EXPECT_EQ(invoke("toggle_skill", R"({"id":"mine","enabled":false})"),
            "err Is a directory (os error 21)");
}

TEST_F(SkillsTest, OnlineInstallationIsRefusedAfterOneWarning) {
  db::testing::LogCapture capture({"quenlow::commands::skills"});
  // Even an empty url gets the same refusal and its own log line, so the url is not checked first.
  EXPECT_EQ(invoke("install_skill", R"({"url":""})"), "err 在线安装暂未开放");
  EXPECT_EQ(invoke("install_skill", R"({"url":"https://x.example/s.zip"})"),
            "err 在线安装暂未开放");
  EXPECT_EQ(capture.lines(), (std::vector<std::string>{
                                 "quenlow::commands::skills: install_skill not implemented, url=",
                                 "quenlow::commands::skills: install_skill not implemented, "
                                 "url=https://x.example/s.zip"}));
}

}  // namespace
}  // namespace quenlow::commands
