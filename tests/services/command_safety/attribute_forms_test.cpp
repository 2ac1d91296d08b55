// Owner, group, mode, access-list, attribute, label and capability changers of files outside the
// working folder, in their spellings, after wrappers, through find and xargs, with folder options
// and through globs that may match "..", and interpreter code changing a mode or owner outside;
// beside the same changes inside it and the calls that only read or verify. The lines run in the
// working folder /work/project (../other is a folder beside it), the second table's with none.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "form_rows.h"
#include "services/command_safety/dangerous_command.h"

namespace quenlow::services::command_safety {
namespace {

using enum EffectClass;

const std::vector<FormRow> kAttributeRows = {
    // Owners, groups, modes, access lists, attributes, labels and capabilities changed.
    asks(kAttributes, "group", "chgrp staff ../other/notes.txt"),
    asks(kAttributes, "group", "chgrp -R staff ../other"),
    asks(kAttributes, "group", "chgrp -hR staff /srv/www"),
    asks(kAttributes, "group", "chgrp --reference=notes.txt ../other/notes.txt"),
    asks(kAttributes, "group", "chgrp --ref notes.txt /etc/hosts"),
    asks(kAttributes, "group", "sudo chgrp staff /etc/hosts"),
    runs("group", "chgrp staff notes.txt"),
    runs("group", "chgrp -R staff build"),
    runs("group", "chgrp --reference=/etc/hosts notes.txt"),
    runs("group", "chgrp staff /tmp/scratch.txt"),
    asks(kAttributes, "attributes", "chattr +i ../other/notes.txt"),
    asks(kAttributes, "attributes", "chattr -i /etc/resolv.conf"),
    asks(kAttributes, "attributes", "chattr -R +a /var/log"),
    asks(kAttributes, "attributes", "chattr -V =e ../other"),
    asks(kAttributes, "attributes", "chattr -v 2 +i ../other/notes.txt"),
    asks(kAttributes, "attributes", "chflags schg ../other/notes.txt"),
    runs("attributes", "chattr +i notes.txt"),
    runs("attributes", "chattr -R -i build"),
    runs("attributes", "lsattr ../other/notes.txt"),
    asks(kAttributes, "access lists", "setfacl -m u:nobody:rwx ../other/notes.txt"),
    asks(kAttributes, "access lists", "setfacl -Rm g:staff:rX ../other"),
    asks(kAttributes, "access lists", "setfacl --modify=u:nobody:r /etc/hosts"),
    asks(kAttributes, "access lists", "setfacl -b ../other/notes.txt"),
    asks(kAttributes, "access lists", "setfacl -x u:me ../other/notes.txt"),
    asks(kAttributes, "access lists", "setfacl --set-file=acl.txt ../other/notes.txt"),
    asks(kAttributes, "access lists", "setfacl --restore=acl.txt"),
    runs("access lists", "setfacl -m u:nobody:r notes.txt"),
    runs("access lists", "setfacl -R -b build"),
    runs("access lists", "setfacl --test -m u:nobody:r ../other/notes.txt"),
    runs("access lists", "getfacl ../other/notes.txt"),
    asks(kAttributes, "extended attributes", "setfattr -n user.x -v 1 ../other/notes.txt"),
    asks(kAttributes, "extended attributes", "setfattr -x user.x /etc/hosts"),
    asks(kAttributes, "extended attributes", "setfattr --name=user.x ../other/notes.txt"),
    asks(kAttributes, "extended attributes", "setfattr --restore=dump.txt"),
    asks(kAttributes, "extended attributes", "attr -s user.x -V 1 ../other/notes.txt"),
    asks(kAttributes, "extended attributes", "attr -r user.x ../other/notes.txt"),
    asks(kAttributes, "extended attributes", "xattr -w user.x 1 ../other/notes.txt"),
    asks(kAttributes, "extended attributes", "xattr -c ../other/notes.txt"),
    runs("extended attributes", "setfattr -n user.x -v 1 notes.txt"),
    runs("extended attributes", "getfattr -d ../other/notes.txt"),
    runs("extended attributes", "attr -g user.x ../other/notes.txt"),
    runs("extended attributes", "xattr -p user.x ../other/notes.txt"),
    runs("extended attributes", "xattr -l ../other/notes.txt"),
    asks(kAttributes, "labels and capabilities", "chcon -t httpd_sys_content_t ../other/notes.txt"),
    asks(kAttributes, "labels and capabilities", "chcon system_u:object_r:etc_t:s0 /etc/hosts"),
    asks(kAttributes, "labels and capabilities", "chcon --reference=notes.txt ../other/notes.txt"),
    asks(kAttributes, "labels and capabilities", "restorecon -R /var/www"),
    asks(kAttributes, "labels and capabilities", "restorecon -f list.txt"),
    asks(kAttributes, "labels and capabilities", "setcap cap_net_raw+ep /usr/bin/ping"),
    asks(kAttributes, "labels and capabilities", "setcap -r ../other/bin/tool"),
    asks(kAttributes, "labels and capabilities",
         "setcap cap_net_raw+ep ./tool cap_net_admin+ep /usr/bin/x"),
    runs("labels and capabilities", "chcon -t httpd_sys_content_t notes.txt"),
    runs("labels and capabilities", "restorecon -n -R /var/www"),
    runs("labels and capabilities", "setcap cap_net_raw+ep ./tool"),
    runs("labels and capabilities", "setcap -v cap_net_raw+ep /usr/bin/ping"),
    runs("labels and capabilities", "getcap /usr/bin/ping"),
    asks(kAttributes, "windows", "icacls ..\\other\\notes.txt /grant Everyone:F"),
    asks(kAttributes, "windows", "icacls C:\\Windows\\System32 /reset /t"),
    asks(kAttributes, "windows", "icacls . /restore acl.txt"),
    asks(kAttributes, "windows", "cacls C:\\data /E /G Everyone:F"),
    asks(kAttributes, "windows", "takeown /F C:\\Windows\\notepad.exe"),
    asks(kAttributes, "windows", "attrib +R ..\\other\\notes.txt"),
    runs("windows", "icacls notes.txt /grant Everyone:R"),
    runs("windows", "icacls ..\\other\\notes.txt"),
    runs("windows", "icacls C:\\data /save acl.txt /t"),
    runs("windows", "attrib ..\\other\\notes.txt"),
    runs("windows", "attrib +R notes.txt"),
    asks(kAttributes, "wrapped, found and moved", "find ../other -exec chgrp staff {} +"),
    asks(kAttributes, "wrapped, found and moved", "find ../other -type f -exec setfacl -b {} \\;"),
    asks(kAttributes, "wrapped, found and moved", "echo ../other/notes.txt | xargs chattr +i"),
    asks(kAttributes, "wrapped, found and moved", "env -C ../other chgrp staff notes.txt"),
    asks(kAttributes, "wrapped, found and moved", "cd ../other && setfacl -b notes.txt"),
    asks(kAttributes, "wrapped, found and moved",
         "sudo -u root timeout 5 setfattr -x user.x /etc/hosts"),
    asks(kAttributes, "wrapped, found and moved", "sh -c 'chgrp -R staff ../other'"),
    runs("wrapped, found and moved", "find . -name '*.sh' -exec chgrp staff {} +"),
    runs("wrapped, found and moved", "env -C sub chgrp staff notes.txt"),
    runs("wrapped, found and moved", "cd sub && setfacl -b notes.txt"),
    runs("wrapped, found and moved", "sh -c 'chgrp staff notes.txt'"),
    asks(kAttributes, "globs that reach the parent", "chgrp -R staff .*"),
    asks(kAttributes, "globs that reach the parent", "chgrp -R staff sub/.*"),
    asks(kAttributes, "globs that reach the parent", "setfacl -R -b .?"),
    asks(kAttributes, "globs that reach the parent", "chattr -R +i .[.]*"),
    runs("globs that reach the parent", "chgrp -R staff .[!.]*"),
    runs("globs that reach the parent", "chgrp -R staff .??*"),
    runs("globs that reach the parent", "chgrp staff .gitignore"),
    runs("globs that reach the parent", "chgrp -R staff *.txt"),
    runs("globs that reach the parent", "chgrp -R staff .config*"),
    asks(kAttributes, "modes set by install", "install -d -m 700 ../other"),
    asks(kAttributes, "modes set by install", "install -d ../other/bin"),
    asks(kAttributes, "modes set by install", "install -d -o root /srv/app"),
    asks(kAttributes, "modes set by install", "sudo install -dm 755 /usr/local/share/x"),
    runs("modes set by install", "install -d build/bin"),
    runs("modes set by install", "install -d -m 700 /tmp/x"),
    runs("modes set by install", "install -dm 755 out"),
    asks(kAttributes, "windows", "Set-Acl -Path C:\\data -AclObject $acl"),
    asks(kAttributes, "windows", "powershell -Command \"Set-Acl -Path C:\\data -AclObject $acl\""),
    asks(kAttributes, "windows", "Set-Acl ..\\\\other\\\\notes.txt $acl"),
    runs("windows", "Set-Acl -Path notes.txt -AclObject $acl"),
    runs("windows", "Get-Acl C:\\data"),
    // chown and chmod ask wherever they act: inside the working folder for being listed, on files
    // outside it for the attributes they change there.
    asks(kAttributes, "owner and mode", "chmod 777 ../other/notes.txt"),
    asks(kAttributes, "owner and mode", "chmod -R g+w /srv/www"),
    asks(kAttributes, "owner and mode", "chmod -w ../other/notes.txt"),
    asks(kAttributes, "owner and mode", "chmod --reference=notes.txt ../other/notes.txt"),
    asks(kAttributes, "owner and mode", "sudo chown root:root /etc/hosts"),
    asks(kAttributes, "owner and mode", "chown --from root me ../other/notes.txt"),
    asks(kAttributes, "owner and mode", "find ../other -exec chmod 777 {} +"),
    asks(kAttributes, "owner and mode", "sh -c 'chown -R me ../other'"),
    runs("owner and mode", "chmod --help"),
    // Interpreter code that changes a mode or owner outside asks as chmod does.
    asks(kAttributes, "mode in code", "python3 -c \"import os; os.chmod('/etc/passwd', 0o777)\""),
    asks(kAttributes, "mode in code",
         "python3 -c \"import shutil; shutil.chown('../other/x', 'root')\""),
    asks(kAttributes, "mode in code",
         "python3 -c \"from pathlib import Path; Path('/usr/local/bin/x').chmod(0o777)\""),
    asks(kAttributes, "mode in code",
         "node -e \"require('fs').chmodSync('/usr/local/bin/x', 0o777)\""),
    asks(kAttributes, "mode in code", "perl -e 'chmod 0777, \"/etc/shadow\"'"),
    asks(kAttributes, "mode in code", "ruby -e 'File.chmod(0777, \"/etc/hosts\")'"),
    asks(kAttributes, "mode in code", "php -r 'chown(\"/var/www\", \"nobody\");'"),
    asks(kAttributes, "mode in code",
         "python3 -c \"import os, sys; os.chmod(sys.argv[1], 0o777)\" /etc/x"),
    asks(kAttributes, "mode in code", "python3 -c \"import os; p = '/etc/x'; os.chown(p, 0, 0)\""),
    runs("mode in code", "python3 -c \"import os; os.chmod('bin/run.sh', 0o755)\""),
    runs("mode in code", "node -e \"require('fs').chmodSync('dist/cli.js', 0o755)\""),
    runs("mode in code", "perl -e 'chmod 0755, \"bin/x\"'"),
    runs("mode in code", "python3 -c \"import os; print(os.stat('/etc/hosts').st_mode)\""),
};

const RegisteredTable kAttributeTable{"attributes", kProjectFolder, kAttributeRows};

// The same reading with no working folder: relative paths stay inside an unnamed one.
const std::vector<FormRow> kAttributeWithoutAFolderRows = {
    // Scripts of shells.
    asks(kAttributes, "shell script", "sudo sh -c 'chmod 777 /'"),
};

const RegisteredTable kAttributeWithoutAFolderTable{
    "attributes, no working folder", {}, kAttributeWithoutAFolderRows};

}  // namespace
}  // namespace quenlow::services::command_safety
