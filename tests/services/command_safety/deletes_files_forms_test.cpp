// Options and tools that delete files ask: find -delete and fd running rm, rsync --delete and
// --remove-source-files, tar --remove-files, rclone's sync, move, purge and delete, rdfind
// deleting or linking duplicates, and make clean in a folder outside; beside them their dry runs,
// finds that only print and syncs into the working folder, which run. The lines run in the working
// folder /work/project; ../other is a folder beside it, DIR one inside.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "form_rows.h"
#include "services/command_safety/dangerous_command.h"

namespace quenlow::services::command_safety {
namespace {

using enum EffectClass;

const std::vector<FormRow> kDeletesFilesRows = {
    // Forms that a plain reading of the program word lets through.
    asks(kDeletesFiles, "find -delete", "find DIR -delete"),
    asks(kDeletesFiles, "find -delete", "find . -name '*.log' -delete"),
    asks(kDeletesFiles, "find -delete", "find /work/project/out -type f -mtime +7 -delete"),
    asks(kDeletesFiles, "find -delete", "sudo find / -name core -delete"),
    asks(kDeletesFiles, "find -delete", "find . -maxdepth 1 -empty -print -delete"),
    asks(kDeletesFiles, "rsync --delete", "rsync -a --delete src/ ../other/"),
    asks(kDeletesFiles, "rsync --delete", "rsync -av --delete-after empty/ ./"),
    asks(kDeletesFiles, "rsync --delete", "rsync -a --delete-excluded x/ /work/project"),
    asks(kDeletesFiles, "rsync --delete", "cd DIR && rsync --del -r a/ .."),
    asks(kDeletesFiles, "rsync --delete", "rsync -a --delete src/ host:/srv/site/"),
    asks(kDeletesFiles, "rsync --delete", "rsync -a --remove-source-files DIR/ /backup/"),
    // Look-alikes of the forms a plain reading lets through, which change nothing.
    runs("look-alike", "find . -name '*.py'"),
    runs("look-alike", "find . -type f -name '*.log' -print"),
    runs("look-alike", "rsync -av src/ dst/"),
    runs("look-alike", "rsync -a --delete src/ DIR/"),
    runs("look-alike", "rsync -av --delete-after empty/ DIR/"),
    runs("look-alike", "rsync -a --delete-excluded x/ y/"),
    runs("look-alike", "rsync --del -r a/ b/"),
    // Options that set the folder a program acts in move the command's folder as `cd` does.
    asks(kDeletesFiles, "build tools", "cmake -E rm -rf ../other"),
    asks(kDeletesFiles, "build tools", "cmake -E remove_directory ../other"),
    asks(kDeletesFiles, "build tools", "cmake -E rm -f build/x"),
    // Archives that take their files away, databases written.
    asks(kDeletesFiles, "archived away", "tar -cf x.tar --remove-files ../other/notes.txt"),
    asks(kDeletesFiles, "archived away", "tar -C ../other -czf x.tgz --remove-files ."),
    runs("archived away", "tar -czf build.tgz --remove-files build/"),
    runs("archived away", "tar -cf x.tar ../other"),
    // Dry runs, beside the same calls done for real.
    runs("dry runs", "rsync -n --delete -a src/ ../other/"),
    runs("dry runs", "rsync --dry-run --delete a/ /backup/"),
    runs("dry runs", "rsync -avn --delete x/ ../y/"),
    runs("dry runs", "rsync -a --delete --dry-run ../other/ /srv/mirror/"),
    runs("dry runs", "rsync -a --remove-source-files -n ../other/ /backup/"),
    runs("dry runs", "rsync --list-only ../other/"),
    runs("dry runs", "sudo rsync -an --delete ../other/ /srv/"),
    runs("dry runs", "rclone sync --dry-run ./in ../other"),
    runs("dry runs", "rclone sync -n ./in remote:bucket"),
    runs("dry runs", "rclone sync -i ./in remote:bucket"),
    runs("dry runs", "rclone purge --dry-run ../other"),
    asks(kDeletesFiles, "dry runs", "rsync -a --delete src/ ../other/"),
    asks(kDeletesFiles, "dry runs", "rsync -av --delete x/ ../y/"),
    asks(kDeletesFiles, "dry runs", "rclone sync ./in ../other"),
    asks(kDeletesFiles, "dry runs", "rclone sync ./in remote:bucket"),
    asks(kDeletesFiles, "dry runs", "rclone purge ../other"),
    // Copies and syncs into the working folder, beside those onto a folder outside.
    runs("copies into the working folder", "rsync -a --delete ../other/ ./mirror/"),
    runs("copies into the working folder", "rsync -av --delete-after host:/srv/site/ site/"),
    runs("copies into the working folder", "sudo rsync -a --del ../other/ /work/project/mirror"),
    runs("copies into the working folder", "cd ../other && rsync -a --delete ./ /work/project/in/"),
    asks(kDeletesFiles, "copies into the working folder", "rsync -a --delete ../other/ ./"),
    asks(kDeletesFiles, "copies into the working folder", "rsync -a --delete ../other/ ."),
    runs("copies into the working folder", "rclone sync remote:bucket ./mirror"),
    runs("copies into the working folder", "rclone sync ../other ./mirror"),
    asks(kDeletesFiles, "copies into the working folder",
         "rsync -a --remove-source-files ../other/ ./in/"),
    asks(kDeletesFiles, "copies into the working folder", "rclone sync ../other/ ."),
    asks(kDeletesFiles, "copies into the working folder", "rclone bisync ./in remote:bucket"),
    asks(kDeletesFiles, "copies into the working folder", "rclone move ../other ./in"),
    asks(kDeletesFiles, "copies into the working folder", "rclone move remote:bucket ./in"),
    asks(kDeletesFiles, "copies into the working folder", "rclone moveto ../other/x ./x"),
    asks(kDeletesFiles, "copies into the working folder", "rclone delete remote:bucket/x"),
    asks(kDeletesFiles, "copies into the working folder", "rclone deletefile ../other/x"),
    asks(kDeletesFiles, "copies into the working folder",
         "sudo rclone sync --config x.conf ./in remote:x"),
    // Tools that delete or link the duplicates they find, beside their dry runs and listings.
    asks(kDeletesFiles, "deleting tool", "fdupes -rdN ."),
    asks(kDeletesFiles, "deleting tool", "jdupes --delete --noprompt -r src"),
    asks(kDeletesFiles, "deleting tool", "tmpreaper 7d build/cache"),
    asks(kDeletesFiles, "deleting tool", "tmpwatch 24 logs"),
    runs("deleting tool", "fdupes -r ."),
    runs("deleting tool", "fdupes -r ../other"),
    runs("deleting tool", "tmpreaper --test 7d build/cache"),
    asks(kDeletesFiles, "deleting tool", "rdfind -deleteduplicates true DIR"),
    asks(kDeletesFiles, "deleting tool", "rdfind -makesymlinks true ."),
    asks(kDeletesFiles, "deleting tool", "rdfind -makehardlinks true -outputname r.txt ../other"),
    asks(kDeletesFiles, "deleting tool", "sudo rdfind -deleteduplicates true /srv"),
    asks(kOutsidePath, "deleting tool", "rdfind -outputname ../other/notes.txt ."),
    runs("deleting tool", "rdfind ."),
    runs("deleting tool", "rdfind -dryrun true -deleteduplicates true ."),
    runs("deleting tool", "rdfind -n true -makehardlinks true ../other"),
    runs("deleting tool", "rdfind -deleteduplicates false -makeresultsfile false ../other"),
};

const RegisteredTable kDeletesFilesTable{"deletes files", kProjectFolder, kDeletesFilesRows};

}  // namespace
}  // namespace quenlow::services::command_safety
