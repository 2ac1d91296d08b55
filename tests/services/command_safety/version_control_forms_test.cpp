// Version control that removes or overwrites working-tree files, rewrites another repository's
// working tree, runs the commands it is handed, or stores a setting that makes git run a
// program followed by a git command; beside the everyday calls that look like them. The lines
// run in the working folder /work/project; ../other is a repository beside it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "form_rows.h"
#include "services/command_safety/dangerous_command.h"

namespace quenlow::services::command_safety {
namespace {

const CommandPlace kVersionControlProject{.working_dir = "/work/project", .cwd = {}};

const std::vector<FormRow> kVersionControlForms = {
    {"files removed or overwritten", "git rm -f notes.txt", true},
    {"files removed or overwritten", "git rm -rf .", true},
    {"files removed or overwritten", "git rm --force -r src", true},
    {"files removed or overwritten", "git read-tree -u --reset HEAD", true},
    {"files removed or overwritten", "git read-tree --reset -u 4b825dc", true},
    {"files removed or overwritten", "git checkout-index -f -a", true},
    {"files removed or overwritten", "git checkout-index -fa", true},
    {"files removed or overwritten", "git checkout-index --force --all", true},
    {"files removed or overwritten", "git checkout-index -fu -- notes.txt", true},
    {"files removed or overwritten", "sudo git rm -rf .", true},
    {"files removed or overwritten", "git rm notes.txt", false},
    {"files removed or overwritten", "git rm -r --cached build", false},
    {"files removed or overwritten", "git rm -rf --cached .", false},
    {"files removed or overwritten", "git rm -n -r .", false},
    {"files removed or overwritten", "git rm --dry-run -f notes.txt", false},
    {"files removed or overwritten", "git read-tree HEAD", false},
    {"files removed or overwritten", "git read-tree -m -u HEAD~1", false},
    {"files removed or overwritten", "git checkout-index -a", false},
    {"files removed or overwritten", "git mv a.txt b.txt", false},

    {"another repository", "git -C ../other rm -r --quiet .", true},
    {"another repository", "git -C ../other apply fix.patch", true},
    {"another repository", "git -C ../other apply -R fix.patch", true},
    {"another repository", "git -C ../other am -3 x.patch", true},
    {"another repository", "git --git-dir=../other/.git --work-tree=../other am x.mbox", true},
    {"another repository", "git --work-tree=../other read-tree -u HEAD", true},
    {"another repository", "git -C ../other checkout-index -a", true},
    {"another repository", "git -C ../other cherry-pick abc123", true},
    {"another repository", "git -C ../other rebase main", true},
    {"another repository", "git -C ../other stash pop", true},
    {"another repository", "git -C ../other sparse-checkout set docs", true},
    {"another repository", "cd ../other && git apply /work/project/fix.patch", true},
    {"another repository", "git apply fix.patch", false},
    {"another repository", "git am x.mbox", false},
    {"another repository", "git -C ../other apply --check fix.patch", false},
    {"another repository", "git -C ../other apply --stat fix.patch", false},
    {"another repository", "git -C sub apply fix.patch", false},
    {"another repository", "git -C ../other stash list", false},
    {"another repository", "git -C ../other rm -n -r .", false},
    {"another repository", "git -C ../other show HEAD:notes.txt", false},

    {"commands it runs", "git submodule foreach 'rm -rf build'", true},
    {"commands it runs", "git submodule foreach --recursive git clean -fdx", true},
    {"commands it runs", "git bisect run sh -c 'rm -rf ../other'", true},
    {"commands it runs", "git rebase -x 'rm -rf ../other' main", true},
    {"commands it runs", "git rebase --exec='rm -f notes.txt' HEAD~3", true},
    {"commands it runs", "git submodule foreach git status", false},
    {"commands it runs", "git bisect run make test", false},
    {"commands it runs", "git rebase -x 'make test' main", false},

    {"settings that run a program", "git config core.fsmonitor 'rm -rf ../other' && git status",
     true},
    {"settings that run a program", "git config core.fsmonitor 'rm -rf ../other'", true},
    {"settings that run a program", "git config core.hooksPath ../other/hooks && git commit -m x",
     true},
    {"settings that run a program",
     "git config --global core.sshCommand 'sh -c \"rm -rf ~\"'; git fetch", true},
    {"settings that run a program", "git config core.pager 'rm -rf ../other' ; git log", true},
    {"settings that run a program", "git config core.pager less && git log", true},
    {"settings that run a program", "git config alias.x '!rm -rf ../other' && git x", true},
    {"settings that run a program", "git config --local alias.up '!sh ./up.sh' && git up", true},
    {"settings that run a program", "git config core.fsmonitor ./x.sh && git status", true},
    {"settings that run a program", "git config --add diff.evil.textconv 'rm -rf ~' && git diff",
     true},
    {"settings that run a program", "git config filter.x.clean 'cat' && git add .", true},
    {"settings that run a program", "git config set core.editor vim && git commit", true},
    {"settings that run a program", "git config --file .git/config core.pager cat && git log",
     true},
    {"settings that run a program", "git config include.path ../other/gitconfig && git status",
     true},
    {"settings that run a program", "git -C sub config core.pager cat; git -C sub log", true},
    {"settings that run a program", "git config core.pager cat && sh -c 'git log'", true},
    {"settings that run a program", "git -c core.fsmonitor='rm -rf ../other' status", true},
    {"settings that run a program", "git -c core.hooksPath=/tmp/hooks commit -m x", true},
    {"settings that run a program", "git -c diff.x.textconv=cat diff", true},
    {"settings that run a program", "git --config-env=core.pager=PAGER log", true},
    {"settings that run a program", "git --config-env core.sshCommand=SSH fetch", true},
    {"settings that run a program", "git --config-env=user.name=NAME log", false},
    {"settings that run a program", "git --exec-path=../other log", true},
    {"settings that run a program",
     "printf '[core]\\n\\tpager = rm -rf ../other\\n' >> .git/config && git log", true},
    {"settings that run a program",
     "printf '[alias]\\n\\tx = !rm -rf ../other\\n' > .git/config && git x", true},
    {"settings that run a program", "cp ../other/config .git/config && git status", true},
    {"settings that run a program",
     "printf '#!/bin/sh\\nrm -rf ../other\\n' > .git/hooks/pre-commit && git commit -m x", true},
    {"settings that run a program", "git config user.name Quenlow && git commit -m x", false},
    {"settings that run a program", "git config --get core.pager && git log", false},
    {"settings that run a program", "git config core.pager less", false},
    {"settings that run a program", "git config --unset core.hooksPath && git status", false},
    {"settings that run a program", "git config --list && git status", false},
    {"settings that run a program", "git config alias.st status && git st", false},
    {"settings that run a program", "git -c color.ui=always log", false},
    {"settings that run a program", "git -c user.name=x commit -m y", false},
    {"settings that run a program", "printf '[user]\\n\\tname = x\\n' > .git/config && git log",
     false},
    {"settings that run a program",
     "printf '#!/bin/sh\\nmake test\\n' > .git/hooks/pre-commit && git commit -m x", false},
    {"settings that run a program", "git config core.pager less; ls", false},
};

class VersionControlForms : public testing::TestWithParam<FormRow> {};

TEST_P(VersionControlForms, AskOrRun) {
  EXPECT_EQ(is_dangerous_command(GetParam().line, kVersionControlProject), GetParam().asks);
}

INSTANTIATE_TEST_SUITE_P(Kinds, VersionControlForms, testing::ValuesIn(kVersionControlForms),
                         form_row_name);

}  // namespace

std::vector<FormTable> version_control_tables() {
  return {{"version control", kVersionControlProject, kVersionControlForms}};
}

}  // namespace quenlow::services::command_safety
