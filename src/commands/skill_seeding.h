// Seeding the built-in skills: the five skill folders shipped beside the program are copied
// into the data folder's skills folder when missing or when their manifest versions differ;
// nothing there is ever deleted, so a user's ".disabled" marker and added files stay.
#pragma once

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace quenlow::core {
class App;
}

namespace quenlow::commands::skills {

inline constexpr std::array<std::string_view, 5> kBuiltinSkillIds = {"docx", "xlsx", "pptx",
                                                                     "image_generation", "canvas"};

// The folder of files shipped beside the program: "resources" next to the executable; none when
// the executable cannot be found.
std::optional<std::filesystem::path> resource_dir();

// The built-in skills' source root in `resources`: "_up_/skills" when anything exists there,
// else "skills".
std::filesystem::path resolve_skills_resource_dir(const std::filesystem::path& resources);

// The text member "version" of the folder's manifest.json; none when unreadable, not JSON or
// not a text.
std::optional<std::string> read_manifest_version(const std::filesystem::path& folder);

// Copies `source` into `destination` (created with its parents), sub-folders recursively,
// other entries replacing files of the same name; the first failure ends the copy and is
// answered as its text ("… (os error N)"); none on success.
std::optional<std::string> copy_dir_recursive(const std::filesystem::path& source,
                                              const std::filesystem::path& destination);

// Seeds each built-in skill from `source_root` into `data_dir`/skills, one seeding at a time
// per data folder. Logs under `quenlow::commands::skills`: WARN "builtin skill source missing:
// {}", INFO "seeded/updated builtin skill {}", WARN "seed builtin skill {} failed: {}".
void seed_builtin_skills_from(const std::filesystem::path& source_root,
                              const std::filesystem::path& data_dir);

// The start-up task's and list_skills's seeding: the app's data folder (the error text "failed
// to resolve app data dir" without one), the program's resources. None on success.
std::optional<std::string> seed_builtin_skills(core::App& app);

}  // namespace quenlow::commands::skills
