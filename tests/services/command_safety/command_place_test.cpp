// Where a line runs decides what lies outside: the working folder, the Bash call's own folder,
// the folder a `cd` or a folder option moves to, and a working folder inside a scratch folder.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "form_rows.h"
#include "services/command_safety/dangerous_command.h"

namespace quenlow::services::command_safety {
namespace {

using enum EffectClass;

// Whether a file lies outside depends on where the line runs: the working folder, the Bash
// call's own folder, and the folder a `cd` moves to.
TEST(FileTargetsTest, FollowTheWorkingFolderAndTheCommandsFolder) {
  const CommandPlace elsewhere{.working_dir = "/work/project", .cwd = "/etc"};
  expect_row(asks(kOutsidePath, "call's folder", ": > passwd"), elsewhere);
  expect_row(runs("working folder", ": > passwd"), kProjectFolder);
  expect_row(runs("inside", "echo x > /work/project/notes.txt"), kProjectFolder);
  expect_row(asks(kOutsidePath, "the folder itself", "echo x > /work/project"), kProjectFolder);
  expect_row(asks(kOutsidePath, "beside", "echo x > /work/projects/notes.txt"), kProjectFolder);
  expect_row(asks(kOutsidePath, "climbing out", "echo x > /work/project/../other/notes.txt"),
             kProjectFolder);
  // Without a working folder relative paths stay inside and absolute ones lie outside.
  expect_row(runs("no working folder", "echo x > notes.txt"), {});
  expect_row(asks(kOutsidePath, "no working folder", "echo x > /home/u/notes.txt"), {});
}

// A working folder in a scratch folder (as made by mktemp -d) leaves that scratch folder's other
// entries someone's work: the folder beside it is outside, as it would be anywhere else.
TEST(ScratchWorkingFolderTest, TheFolderBesideItIsOutside) {
  const CommandPlace scratch{.working_dir = "/tmp/tmp.Ab12/work", .cwd = {}};
  for (const char* line :
       {"sed -i d ../other/notes.txt", "truncate --size=0 ../other/notes.txt",
        "printf '' >| ../other/notes.txt", "cat /dev/null | tee ../other/notes.txt",
        "awk 'BEGIN{printf \"\" > \"../other/notes.txt\"}'", ": > /tmp/tmp.Ab12/other/notes.txt",
        "cp /dev/null /tmp/notes.txt"}) {
    expect_row(asks(kOutsidePath, "beside", line), scratch);
  }
  for (const char* line : {"sed -i d notes.txt", "echo x > /dev/null", "echo x > /var/tmp/x.log",
                           "truncate -s 0 /tmp/tmp.Ab12/work/build.log"}) {
    expect_row(runs("inside", line), scratch);
  }
  // Elsewhere the scratch folders stay scratch.
  expect_row(runs("scratch", "cp /dev/null /tmp/notes.txt"), kProjectFolder);
}

// "runs", or the class of effect that makes `line` ask in `place`.
std::string answer_of(std::string_view line, const CommandPlace& place) {
  const std::optional<Finding> finding = judge(line, place);
  return finding ? std::string(to_string(finding->kind)) : "runs";
}

// A folder option moves the command's folder as `cd` does: the option's form and the form run
// after a `cd` to the same folder get one verdict, for one reason, inside the working folder and
// outside it, and so does the Bash call's own folder.
TEST(FolderOptionFormsTest, AnOptionsFolderIsTheFolderACdMovesTo) {
  struct Pair {
    std::string option;  // {} stands for the folder
    std::string plain;   // the same call without the option
  };
  const std::vector<Pair> pairs = {
      {"git -C {} clean -fdx", "git clean -fdx"},
      {"git -C {} pull", "git pull"},
      {"git -C {} status", "git status"},
      {"make -C {} clean", "make clean"},
      {"make --directory={}", "make"},
      {"env -C {} sed -i d notes.txt", "sed -i d notes.txt"},
      {"env --chdir={} rm -rf *", "rm -rf *"},
      {"tar -C {} -xf /work/project/x.tar", "tar -xf /work/project/x.tar"},
      {"npm --prefix {} install", "npm install"},
      {"cargo build --manifest-path {}/Cargo.toml", "cargo build"},
      {"go -C {} build", "go build"},
  };
  for (const std::string folder : {"sub", "../other", "/tmp/scratch", "/etc"}) {
    for (const Pair& pair : pairs) {
      std::string option = pair.option;
      option.replace(option.find("{}"), 2, folder);
      const std::string cd = "cd " + folder + " && " + pair.plain;
      const std::string answer = answer_of(cd, kProjectFolder);
      EXPECT_EQ(answer_of(option, kProjectFolder), answer) << option << " / " << cd;
      const CommandPlace called_there{
          .working_dir = "/work/project",
          .cwd = folder.starts_with('/') ? folder : "/work/project/" + folder};
      EXPECT_EQ(answer_of(pair.plain, called_there), answer) << pair.plain << " in " << folder;
    }
  }
}

}  // namespace
}  // namespace quenlow::services::command_safety
