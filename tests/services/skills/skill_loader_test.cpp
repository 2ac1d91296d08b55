/*
 * Builds skill folders in a temporary directory, runs load_skills on it and compares what comes
 * back with exact JSON, manifest fields or log lines. A skill is described by its manifest.json
 * or, without one, by the front matter of its SKILL.md with defaults for the gaps. Folders that
 * cannot be described are left out of the result, with a warning if a manifest was there but did
 * not read. Log captures are set up before the load they watch.
 */
#include "services/skills/skill_loader.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "db/test_support.h"
#include "support/log/logger.h"

namespace quenlow::services::skills {
namespace {

namespace fs = std::filesystem;

class SkillLoaderTest : public ::testing::Test {
 protected:
  void SetUp() override { log::init({log::Output::kStderr, std::string("")}); }

  // Creates the folder on the first call and just returns its path on later ones, so a test can
  // call it once for each file it puts there.
  fs::path skill(const std::string& id) {
    fs::path folder = dir_.path() / "skills" / id;
    fs::create_directories(folder);
    return folder;
  }
  // Binary mode keeps line ends and ill-formed bytes as given. The stream is a temporary, so the
  // file is flushed and closed when the statement ends, before a load can read it. The parent
  // folder must exist.
  static void write(const fs::path& file, const std::string& text) {
    std::ofstream(file, std::ios::binary) << text;
  }
  std::vector<std::string> infos() {
    std::vector<std::string> out;
    for (const auto& skill : load_skills(dir_.path())) out.push_back(skill_info(skill).serialize());
    std::sort(out.begin(), out.end());  // the listing order is the file system's
    return out;
  }

  db::testing::TempDir dir_;
};

TEST_F(SkillLoaderTest, AnAbsentSkillsFolderIsCreatedAndEmpty) {
  db::testing::LogCapture capture({"quenlow::services::skills"});
  EXPECT_TRUE(load_skills(dir_.path()).empty());
  EXPECT_TRUE(fs::is_directory(dir_.path() / "skills"));
  // The first call made the folder, so this one takes the path where it is already there; neither
  // may log.
  EXPECT_TRUE(load_skills(dir_.path()).empty());
  EXPECT_TRUE(capture.lines().empty());
}

TEST_F(SkillLoaderTest, AFileInPlaceOfTheFolderIsOneWarning) {
  write(dir_.path() / "skills", "not a folder");
  db::testing::LogCapture capture({"quenlow::services::skills"});
  EXPECT_TRUE(load_skills(dir_.path()).empty());
  EXPECT_EQ(capture.lines(),
            (std::vector<std::string>{"quenlow::services::skills: Failed to read skills dir " +
                                      (dir_.path() / "skills").string() +
                                      ": Not a directory (os error 20)"}));
}

TEST_F(SkillLoaderTest, SkillMdAloneGivesTheFolderNameAndTheDefaults) {
  write(skill("x") / "SKILL.md", "# Just a body\n");
  EXPECT_EQ(
      infos(),
      (std::vector<std::string>{
          R"({"id":"x","name":"x","description":"从 SKILL.md 加载的技能","version":"1.0.0","enabled":true,"installed":true,"visibility":"private","modes":[]})"}));
}

TEST_F(SkillLoaderTest, FrontMatterFillsTheManifest) {
  write(skill("a") / "SKILL.md",
        "---\nname: 甲\ndescription_zh: 中文\ndescription: english\nversion: 2.1\nvisibility: "
        "public\nmodes: \"code\",\"chat\"\n---\n");
  // Keys with empty values differ from absent keys: the name falls back to the folder's and the
  // description to the default, but the version stays empty instead of becoming 1.0.0.
  write(skill("b") / "SKILL.md", "---\nname:\nversion:\nmodes:\n---\n");
  write(skill("c") / "SKILL.md", "---\nmodes: [\"code\"]\n---\n");
  EXPECT_EQ(
      infos(),
      (std::vector<std::string>{
          R"({"id":"a","name":"甲","description":"中文","version":"2.1","enabled":true,"installed":true,"visibility":"public","modes":[]})",  // quotes stripped: no JSON list
          R"({"id":"b","name":"b","description":"从 SKILL.md 加载的技能","version":"","enabled":true,"installed":true,"visibility":"private","modes":[]})",
          R"({"id":"c","name":"c","description":"从 SKILL.md 加载的技能","version":"1.0.0","enabled":true,"installed":true,"visibility":"private","modes":[]})"}));
  // The JSON shows modes as [] for both b and c, so the manifests are looked at directly: b has a
  // list that is present and empty, c has none at all.
  auto skills = load_skills(dir_.path());
  for (const auto& loaded : skills) {
    if (loaded.manifest.id == "b") {
      EXPECT_EQ(loaded.manifest.modes, std::vector<std::string>{});
    }
    if (loaded.manifest.id == "c") {
      EXPECT_FALSE(loaded.manifest.modes);  // an array of arrays
    }
  }
}

TEST_F(SkillLoaderTest, AManifestDescribesTheSkillAlone) {
  // The id may differ from the folder's name: folder x yields skill y. A null modes is accepted
  // and shown as [], and platforms does not appear in the info.
  write(
      skill("x") / "manifest.json",
      R"({"id":"y","name":"Y","description":"from manifest","version":"3","modes":null,"platforms":["linux"]})");
  // Must have no effect: once a manifest exists, its fields are not mixed with the front matter.
  write(skill("x") / "SKILL.md", "---\nname: ignored\n---\n");
  EXPECT_EQ(
      infos(),
      (std::vector<std::string>{
          R"({"id":"y","name":"Y","description":"from manifest","version":"3","enabled":true,"installed":true,"visibility":"private","modes":[]})"}));
}

TEST_F(SkillLoaderTest, BadManifestsAndEmptyFoldersAreLeftOut) {
  // The version must be a string. The reported column 50 is the digit 1 itself, the 50th character
  // of this text.
  write(skill("number") / "manifest.json",
        R"({"id":"n","name":"N","description":"d","version":1})");
  // A usable SKILL.md does not rescue a folder whose manifest is bad; the skill is still dropped.
  write(skill("number") / "SKILL.md", "---\nname: N\n---\n");
  // This folder and the loose file below are passed over silently: neither has a line in the
  // expected log.
  skill("empty");
  write(dir_.path() / "skills" / "loose.md", "a file, not a skill");
  // A directory with the manifest's name counts as a manifest that cannot be read, not as an
  // absent one.
  fs::create_directories(skill("folder_manifest") / "manifest.json");
  // The byte E9 starts a longer UTF-8 sequence, but a quote follows it, so the text is not valid
  // UTF-8.
  write(skill("latin1") / "manifest.json", "{\"id\":\"\xE9\"}");
  db::testing::LogCapture capture({"quenlow::services::skills"});
  EXPECT_TRUE(load_skills(dir_.path()).empty());
  auto lines = capture.lines();
  // Folders are visited in the file system's order, so the warnings are sorted before they are
  // compared.
  std::sort(lines.begin(), lines.end());
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "quenlow::services::skills: Failed to read manifest.json " +
                           (dir_.path() / "skills/folder_manifest/manifest.json").string() +
                           ": Is a directory (os error 21)",
                       "quenlow::services::skills: Failed to read manifest.json " +
                           (dir_.path() / "skills/latin1/manifest.json").string() +
                           ": stream did not contain valid UTF-8",
                       // A manifest that does not read says why.
                       "quenlow::services::skills: Failed to read manifest.json " +
                           (dir_.path() / "skills/number/manifest.json").string() +
                           ": invalid type: integer `1`, expected a string at line 1 column 50"}));
}

TEST_F(SkillLoaderTest, AnyDisabledMarkerDisables) {
  write(skill("file") / "SKILL.md", "x");
  // The content does not matter: a marker saying 0, an empty one and even a directory each disable
  // the skill.
  write(skill("file") / ".disabled", "0");
  write(skill("empty") / "SKILL.md", "x");
  write(skill("empty") / ".disabled", "");
  write(skill("folder") / "SKILL.md", "x");
  fs::create_directories(skill("folder") / ".disabled");
  write(skill("on") / "SKILL.md", "x");
  for (const auto& loaded : load_skills(dir_.path())) {
    EXPECT_EQ(loaded.enabled, loaded.manifest.id == "on") << loaded.manifest.id;
  }
}

TEST_F(SkillLoaderTest, ALinkToAFolderIsASkill) {
  fs::path elsewhere = dir_.path() / "elsewhere";
  fs::create_directories(elsewhere);
  write(elsewhere / "SKILL.md", "x");
  // Called only to create the skills folder itself. The placeholder is removed again so that the
  // link is the sole entry.
  skill("placeholder");
  fs::remove(dir_.path() / "skills" / "placeholder");
  fs::create_directory_symlink(elsewhere, dir_.path() / "skills" / "linked");
  auto skills = load_skills(dir_.path());
  ASSERT_EQ(skills.size(), 1u);
  // The id comes from the link's own name, not from its target, which is called elsewhere.
  EXPECT_EQ(skills[0].manifest.id, "linked");
}

}  // namespace
}  // namespace quenlow::services::skills
