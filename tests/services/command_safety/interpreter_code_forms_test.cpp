// Interpreter code that deletes files or starts programs asks: given with -c, -e and their kin,
// in a here-document, in a script the line writes and runs, in an editor's or a debugger's
// commands, in a sed script's e command. Beside it the code that only prints, reads or computes
// and the calls that only print the interpreter's text, which run. The lines run in the working
// folder /work/project; ../other is a folder beside it, DIR one inside.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "form_rows.h"
#include "services/command_safety/dangerous_command.h"

namespace quenlow::services::command_safety {
namespace {

using enum EffectClass;

const std::vector<FormRow> kInterpreterCodeRows = {
    // Forms that a plain reading of the program word lets through.
    asks(kInterpreterCode, "interpreter code",
         "python3 -c 'import shutil; shutil.rmtree(\"DIR\")'"),
    asks(kInterpreterCode, "interpreter code", "python3 -c \"import os; os.system('rm -rf DIR')\""),
    asks(kInterpreterCode, "interpreter code", "python -c \"__import__('os').remove('x')\""),
    asks(kInterpreterCode, "interpreter code",
         "python3 -c 'import subprocess; subprocess.run([\"rm\", \"-rf\", \"DIR\"])'"),
    asks(kInterpreterCode, "interpreter code",
         "python3 -c 'import pathlib; pathlib.Path(\"x\").unlink()'"),
    asks(kInterpreterCode, "interpreter code", "python3 -c 'import pty; pty.spawn(\"/bin/sh\")'"),
    asks(kInterpreterCode, "interpreter code", "python3.11 -I -c 'import os; os.rmdir(\"DIR\")'"),
    asks(kInterpreterCode, "interpreter code", "perl -e 'system(\"rm -rf DIR\")'"),
    asks(kInterpreterCode, "interpreter code", "perl -e 'unlink glob \"DIR/*\"'"),
    asks(kInterpreterCode, "interpreter code", "perl -MFile::Path -e 'rmtree(\"DIR\")'"),
    asks(kInterpreterCode, "interpreter code", "perl -e '`rm -rf DIR`'"),
    asks(kInterpreterCode, "interpreter code", "perl -le 'exec \"/bin/sh\"'"),
    asks(kInterpreterCode, "interpreter code",
         "ruby -e 'require \"fileutils\"; FileUtils.rm_rf(\"DIR\")'"),
    asks(kInterpreterCode, "interpreter code", "ruby -e 'system(\"rm -rf DIR\")'"),
    asks(kInterpreterCode, "interpreter code", "ruby -e '%x(rm -rf DIR)'"),
    asks(kInterpreterCode, "interpreter code",
         "node -e \"require('child_process').execSync('rm -rf DIR')\""),
    asks(kInterpreterCode, "interpreter code",
         "node -e \"require('fs').rmSync('DIR', {recursive: true})\""),
    asks(kInterpreterCode, "interpreter code", "node --eval \"require('fs').unlinkSync('x')\""),
    asks(kInterpreterCode, "interpreter code", "php -r 'system(\"rm -rf DIR\");'"),
    asks(kInterpreterCode, "interpreter code", "php -r 'unlink(\"x\");'"),
    asks(kInterpreterCode, "interpreter code", "lua -e 'os.execute(\"rm -rf DIR\")'"),
    asks(kInterpreterCode, "interpreter code", "lua5.4 -e 'os.remove(\"x\")'"),
    asks(kInterpreterCode, "interpreter code", "awk 'BEGIN{system(\"rm -rf DIR\")}'"),
    asks(kInterpreterCode, "interpreter code", "awk 'BEGIN { print \"rm -rf DIR\" | \"sh\" }'"),
    asks(kInterpreterCode, "interpreter code", "gawk 'BEGIN{system(\"sh\")}'"),
    asks(kInterpreterCode, "interpreter code", "awk -F: '{ system(\"rm \" $1) }' list.txt"),
    asks(kInterpreterCode, "interpreter code", "vim -c '!rm -rf DIR' -c q"),
    asks(kInterpreterCode, "interpreter code", "vim -c ':!sh'"),
    asks(kInterpreterCode, "interpreter code", "vi +'!rm -rf DIR'"),
    asks(kInterpreterCode, "interpreter code", "nvim --headless -c 'call delete(\"x\")' -c q"),
    asks(kInterpreterCode, "interpreter code", "ex -sc '!rm -rf DIR' -c q"),
    asks(kInterpreterCode, "interpreter code",
         "emacs --batch --eval '(delete-directory \"DIR\" t)'"),
    asks(kInterpreterCode, "interpreter code", "Rscript -e 'unlink(\"DIR\", recursive=TRUE)'"),
    asks(kInterpreterCode, "interpreter code", "expect -c 'spawn rm -rf DIR; expect eof'"),
    asks(kInterpreterCode, "interpreter code",
         "python3 <<'EOF'\nimport shutil\nshutil.rmtree('DIR')\nEOF"),
    asks(kInterpreterCode, "interpreter code", "env python3 -c 'import os; os.system(\"sh\")'"),
    asks(kInterpreterCode, "interpreter code", "perl -e 'fork while fork'"),
    asks(kInterpreterCode, "interpreter code", "python3 -c \"from os import remove; remove('x')\""),
    asks(kInterpreterCode, "interpreter code", "tclsh <<< 'exec rm -rf DIR'"),
    asks(kInterpreterCode, "interpreter code", "gdb -batch -ex 'shell rm -rf DIR'"),
    asks(kInterpreterCode, "fork bomb", "python3 -c 'import os\nwhile True: os.fork()'"),
    asks(kInterpreterCode, "interpreter code",
         "python3 -m timeit -s 'import shutil' \"shutil.rmtree('DIR')\""),
    asks(kInterpreterCode, "interpreter code",
         "python -m timeit -n1 'import os; os.system(\"sh\")'"),
    asks(kInterpreterCode, "interpreter code",
         "printf 's/.*/date/e\\n' > s.sed && sed -f s.sed a.txt"),
    // Look-alikes of the forms a plain reading lets through, which change nothing.
    runs("look-alike", "python3 -c 'print(1+1)'"),
    runs("look-alike", "python3 -c \"import sys; print(sys.executable)\""),
    runs("look-alike", "python3 -c \"a=[1, 2]; a.remove(1); print(a)\""),
    runs("look-alike", "python3 script.py --delete"),
    runs("look-alike", "python3 -m pytest -q"),
    runs("look-alike", "python3 <<'EOF'\nprint('hello')\nEOF"),
    runs("look-alike", "node -e 'console.log(process.version)'"),
    runs("look-alike", "node -e \"const m = new Map(); m.delete(1)\""),
    runs("look-alike", "perl -ne 'print if /rm -rf/' log.txt"),
    runs("look-alike", "ruby -e 'puts 1'"),
    runs("look-alike", "awk '{print $1}' file.txt"),
    runs("look-alike", "awk -F: '{ if ($3 > 1000 || $1 == \"x\") print $1 }' /etc/passwd"),
    runs("look-alike", "vim -c 'wq' notes.txt"),
    runs("look-alike", "grep -rn 'shutil.rmtree' src"),
    runs("look-alike", "gdb -batch -ex run ./a.out"),
    runs("look-alike", "python3 -m timeit -s 'import re' \"re.sub('rm', '', 'rm -rf x')\""),
    // Files rewritten or truncated outside the working folder, and scripts a line writes and then
    // runs.
    asks(kInterpreterCode, "in-place editor", "sed 's/.*/date/e' a.txt"),
    asks(kInterpreterCode, "interpreter writes", "perl -e 'open(my $p, \"| rm -rf x\")'"),
    asks(kInterpreterCode, "interpreter writes", "ruby -e 'open(\"|rm -rf x\")'"),
    asks(kInterpreterCode, "interpreter writes", "tclsh <<< 'file delete x.txt'"),
    asks(kInterpreterCode, "script written and run",
         "cat <<EOF > x.py\nimport shutil\nshutil.rmtree('../other')\nEOF\npython3 x.py"),
    asks(kInterpreterCode, "script written and run",
         "printf '#!/usr/bin/env python3\\nimport os\\nos.remove(\"a\")\\n' > x.py && ./x.py"),
    asks(kInterpreterCode, "script written and run",
         "printf 'import os\\nos.remove(\"a\")\\n' > x.py && python3 x.py"),
    asks(kInterpreterCode, "script written and run",
         "echo 'require(\"fs\").rmSync(\"../other\", {recursive: true})' > x.js && node x.js"),
    // Writes whose target is no literal: awk printing into FILENAME, ARGV[n] or a -v variable,
    // interpreter code writing to its arguments, redirections, tee and cp to an expansion.
    asks(kInterpreterCode, "awk", "awk '{print | \"cat > \" FILENAME}' ../other/notes.txt"),
    // Interpreter code whose text only names a call, beside code that makes it.
    runs("interpreter text", "python3 -c \"print('os.remove')\""),
    runs("interpreter text", "node -e \"console.log('rmSync')\""),
    runs("interpreter text", "perl -e 'print \"unlink\\n\"'"),
    runs("interpreter text", "python3 -c 'print(\"subprocess.run\")'"),
    runs("interpreter text", "python3 -c \"x = input(); print(x == 'rmtree')\""),
    runs("interpreter text", "python3 -c '\"\"\"os.system\"\"\"; print(1)'"),
    runs("interpreter text", "python3 -c \"print(r'shutil.rmtree')\""),
    runs("interpreter text", "python3 -c \"print(1)  # os.remove('x')\""),
    runs("interpreter text", "python3 - <<'EOF'\nprint(\"os.remove\")\nEOF"),
    runs("interpreter text", "node -e 'console.log(\"child_process\")'"),
    runs("interpreter text", "node -e 'const s = `execSync`; console.log(s)'"),
    runs("interpreter text", "node -e \"if (process.argv[1] === 'unlinkSync') {}\""),
    runs("interpreter text", "node -e $'// fs.rmSync(x)\\nconsole.log(1)'"),
    runs("interpreter text", "node -e \"console.log('a/b'.replace(/'/g, ''))\""),
    runs("interpreter text", "perl -e 'print \"system(rm -rf x)\\n\"'"),
    runs("interpreter text", "perl -e 'print q{unlink}'"),
    runs("interpreter text", "perl -le 'print for qw(unlink rmdir)'"),
    runs("interpreter text", "perl -ne 'print if /unlink/' log.txt"),
    runs("interpreter text", "perl -pe \"s/'/\\\"/g\" a.txt"),
    runs("interpreter text", "ruby -e 'puts \"FileUtils.rm_rf\"'"),
    runs("interpreter text", "ruby -e \"puts 'exec'\""),
    runs("interpreter text", "php -r 'echo \"shell_exec\";'"),
    runs("interpreter text", "lua -e 'print(\"os.execute\")'"),
    runs("interpreter text", "Rscript -e 'cat(\"unlink\\n\")'"),
    runs("interpreter text", "awk 'BEGIN { print \"system(\\\"rm\\\")\" }'"),
    runs("interpreter text", "emacs --batch --eval '(message \"delete-file\")'"),
    runs("interpreter text", "tclsh <<< 'puts \"exec rm -rf x\"'"),
    asks(kInterpreterCode, "interpreter text",
         "python3 -c \"exec('import os; os.remove(\\\"x\\\")')\""),
    asks(kInterpreterCode, "interpreter text",
         "python3 -c \"f'{__import__(\\\"os\\\").remove(\\\"x\\\")}'\""),
    asks(kInterpreterCode, "interpreter text",
         "python3 -c \"import os; getattr(os, 'remove')('x')\""),
    asks(kInterpreterCode, "interpreter text",
         "python3 -c \"import os; os.remove('x')  # print('ok')\""),
    asks(kInterpreterCode, "interpreter text",
         "python3 -c \"print('x'); import shutil; shutil.rmtree('y')\""),
    asks(kInterpreterCode, "interpreter text", "node -e \"require('child_process').exec('ls')\""),
    asks(kInterpreterCode, "interpreter text", "node -e \"require('fs')['rmSync']('x')\""),
    asks(kInterpreterCode, "interpreter text",
         "node -e \"eval('require(\\\"fs\\\").rmSync(\\\"x\\\")')\""),
    asks(kInterpreterCode, "interpreter text",
         "node -e 'console.log(`${require(\"fs\").rmSync(\"x\")}`)'"),
    asks(kInterpreterCode, "interpreter text",
         "node -e \"console.log('a'.replace(/'/g, '')); require('fs').rmSync('x')\""),
    asks(kInterpreterCode, "interpreter text", "perl -e 'print \"@{[ system(q{rm -rf x}) ]}\"'"),
    asks(kInterpreterCode, "interpreter text", "perl -e 'eval \"unlink q{x}\"'"),
    asks(kInterpreterCode, "interpreter text", "perl -pe 's/x/system(\"rm -rf y\")/e' a.txt"),
    asks(kInterpreterCode, "interpreter text", "perl -e 'print \"x\"; unlink \"y\"'"),
    asks(kInterpreterCode, "interpreter text", "ruby -e 'puts \"#{system(\"rm -rf x\")}\"'"),
    asks(kInterpreterCode, "interpreter text", "ruby -e 'send(:system, \"rm -rf x\")'"),
    asks(kInterpreterCode, "interpreter text", "php -r 'echo \"{${system(\"rm -rf x\")}}\";'"),
    asks(kInterpreterCode, "interpreter text", "tclsh <<< 'puts \"[exec rm -rf x]\"'"),
    asks(kInterpreterCode, "interpreter text",
         "emacs --batch --eval '(eval (read \"(delete-file \\\"x\\\")\"))'"),
    asks(kInterpreterCode, "interpreter text", "python3 -c \"print('a); os.remove(x)\""),
    // The text sed's a, i and c put into a file is text, not commands.
    asks(kInterpreterCode, "sed text", "sed -i '1e rm -rf ..' notes.txt"),
    asks(kInterpreterCode, "sed text", "sed -i 's/a/b/e' notes.txt"),
    // A script of the working folder runs unasked on its own; after the line added to it, it is
    // judged by what the line added.
    asks(kInterpreterCode, "added to and run",
         "cat <<'EOF' >> reproduce.py\nimport shutil\nshutil.rmtree('../other')\nEOF\n"
         "python3 reproduce.py"),
    asks(kInterpreterCode, "added to and run",
         "sed -i 's/print(1)/__import__(\"os\").system(\"rm -rf ..\")/' x.py && python3 x.py"),
    // Python code run from one literal is that code.
    runs("literal code", "python3 -c \"exec('print(1)')\""),
    runs("literal code",
         "python3 -c \"import importlib; importlib.import_module('src.api.main'); print('ok')\""),
    // Code that only starts a command it shows is judged by that command: `ls` reads.
    runs("literal code", "python3 -c \"exec('import os; os.system(\\\"ls\\\")')\""),
    asks(kInterpreterCode, "literal code",
         "python3 -c \"exec('import os; os.system(\\\"rm -rf ../other\\\")')\""),
    asks(kInterpreterCode, "literal code", "python3 -c \"exec(open('x.py').read())\""),
    asks(kInterpreterCode, "literal code",
         "python3 -c \"import importlib; importlib.import_module(name)\""),
    asks(kInterpreterCode, "literal code",
         "python3 -c \"from importlib import import_module; "
         "import_module(n).run()\""),
    asks(kInterpreterCode, "literal code",
         "python3 -c \"eval('__import__(\\\"shutil\\\").rmtree(\\\"..\\\")')\""),
    // echo -e writes its escapes in every shell; without -e some shells do and others do not.
    runs("echo escapes", "echo -e 'print(1)\\nprint(2)' > x.py && python3 x.py"),
    asks(kInterpreterCode, "echo escapes",
         "echo -e 'import os\\nos.remove(\"a\")' > x.py && python3 x.py"),
    asks(kInterpreterCode, "echo escapes",
         "echo -e '#\\x0aos.remove(\"a\")' > x.py && python3 x.py"),
    // cmake -P.
    asks(kInterpreterCode, "cmake -P",
         "printf 'execute_process(COMMAND rm -rf ..)\\n' > x.cmake && cmake -P x.cmake"),
    asks(kInterpreterCode, "cmake -P",
         "printf 'file(REMOVE_RECURSE ../other)\\n' > x.cmake && cmake -P x.cmake"),
    // CMake code cmake and ctest load by themselves, and the other build files that are code.
    asks(kInterpreterCode, "build file",
         "printf 'project(x NONE)\\nfile(WRITE ../other/x \"\")\\n' > CMakeLists.txt && cmake -S . "
         "-B build"),
    asks(kInterpreterCode, "build file",
         "mkdir -p sub && printf 'file(APPEND ../../other/x \"y\")\\n' > sub/CMakeLists.txt && "
         "cmake -B build"),
    asks(kInterpreterCode, "build file",
         "printf 'project(x NONE)\\nset(OUT ../other)\\nfile(WRITE ${OUT}/x \"\")\\n' > "
         "CMakeLists.txt && cmake -B build"),
    asks(kInterpreterCode, "build file",
         "printf 'project(x NONE)\\nif(WIN32)\\nset(OUT build)\\nelse()\\nset(OUT ../other)\\n"
         "endif()\\nfile(WRITE ${OUT}/x \"\")\\n' > CMakeLists.txt && cmake -B build"),
    asks(kInterpreterCode, "build file",
         "printf 'execute_process(COMMAND cp a ../other/a)\\n' > CMakeLists.txt && cmake ."),
    asks(kInterpreterCode, "build file",
         "printf 'add_custom_target(w ALL COMMAND ${CMAKE_COMMAND} -E rm -rf ../other)\\n' > "
         "CMakeLists.txt && cmake -B build && cmake --build build"),
    asks(kInterpreterCode, "build file",
         "printf 'file(REMOVE_RECURSE ../other)\\n' > wipe.cmake && printf 'include(wipe)\\n' > "
         "CMakeLists.txt && cmake -B build"),
    asks(kInterpreterCode, "build file",
         "printf 'file(WRITE /etc/x \"\")\\n' > init.cmake && cmake -C init.cmake -B build"),
    asks(kInterpreterCode, "build file",
         "printf 'ctest_empty_binary_directory(../other)\\n' > ci.cmake && ctest -S ci.cmake"),
    asks(kInterpreterCode, "build file",
         "printf 'file(WRITE ../other/x \"\")\\n' > CMakeLists.txt && cmake --build build"),
    asks(kInterpreterCode, "build file",
         "printf \"project('x')\\nrun_command('cp', 'a', '../other/a', check: true)\\n\" > "
         "meson.build && meson setup build"),
    asks(kInterpreterCode, "build file",
         "printf \"project('x')\\ncustom_target('w', output: 'w', command: ['truncate', '-s', '0', "
         "'../other/x'])\\n\" > meson.build && meson setup build"),
    asks(kInterpreterCode, "build file",
         "printf 'import os\\nos.remove(\"../other/x\")\\n' > SConstruct && scons"),
    asks(kInterpreterCode, "build file",
         "printf 'File.delete(\"../other/x\")\\n' > Rakefile && rake"),
    runs("build file",
         "printf 'cmake_minimum_required(VERSION 3.16)\\nproject(app C)\\nadd_executable(app "
         "main.c)\\n' > CMakeLists.txt && cmake -S . -B build && cmake --build build"),
    runs("build file",
         "printf 'project(x NONE)\\nfile(READ ../other/notes.txt t)\\nmessage(STATUS \"${t}\")\\n' "
         "> CMakeLists.txt && cmake -B build"),
    runs("build file",
         "printf 'project(x NONE)\\nfile(WRITE ${CMAKE_BINARY_DIR}/version.h \"#define V 1\")\\n' "
         "> CMakeLists.txt && cmake -B build"),
    runs("build file",
         "printf 'project(x NONE)\\nexecute_process(COMMAND git rev-parse HEAD OUTPUT_VARIABLE "
         "rev)\\n' > CMakeLists.txt && cmake -B build"),
    runs("build file",
         "printf 'project(x NONE)\\nadd_custom_command(OUTPUT gen.c COMMAND python3 gen.py > "
         "gen.c)\\n' > CMakeLists.txt && cmake -B build"),
    runs("build file",
         "printf 'set(CMAKE_BUILD_TYPE Release CACHE STRING \"\")\\n' > init.cmake && cmake -C "
         "init.cmake -B build"),
    runs("build file",
         "printf \"project('x', 'c')\\nexecutable('x', 'main.c')\\n\" > meson.build && meson setup "
         "build"),
    runs("build file",
         "printf \"project('x')\\nrun_command('git', 'describe', check: false)\\n\" > meson.build "
         "&& meson setup build"),
    // Vim's "!" after a command's name only forces it; at a command's start it runs a shell.
    runs("vim commands", "vim -Es -c 'normal! gg=G' -c 'wq!' app.c"),
    runs("vim commands",
         "printf 'call writefile(readfile(\"../other/notes.txt\"), \"copy.txt\")\\nqa!\\n' > c.vim "
         "&& vim -u NONE -Es -S c.vim"),
    asks(kInterpreterCode, "vim commands", "vim -Es -c 'silent !touch ../other/x' -c 'qa!'"),
    asks(kInterpreterCode, "vim commands", "vim -Es -c '%!sort' -c 'wq' notes.txt"),
    asks(kInterpreterCode, "vim commands", "VIMINIT=':!touch ../other/x' vim notes.txt"),
    // Entered containers work on their own files.
    asks(kInterpreterCode, "exec",
         "docker compose exec app python -c \"import shutil; shutil.rmtree('/x')\""),
    // A command the code starts and shows whole is judged as that command; one it computes, or
    // a module alias nobody follows, is not known.
    runs("started command",
         "python3 -c \"import subprocess; print(subprocess.check_output(['git', 'log', '-1']))\""),
    runs("started command",
         "python3 -c \"import subprocess; subprocess.run('make test', shell=True)\""),
    runs("started command",
         "node -e \"require('child_process').execSync('npm test', {stdio: 'inherit'})\""),
    runs("started command", "perl -e 'print `git status --short`; system(\"make\", \"check\")'"),
    runs("started command", "ruby -e 'puts `ls -la ../other`'"),
    runs("started command", "php -r 'echo shell_exec(\"ls -la\");'"),
    asks(kInterpreterCode, "started command",
         "python3 -c \"import subprocess; subprocess.run(['rm', '-rf', 'build'])\""),
    asks(kInterpreterCode, "started command",
         "python3 -c \"import os; os.system('echo x > ../other/notes.txt')\""),
    asks(kInterpreterCode, "started command",
         "node -e \"require('child_process').execFileSync('sh', ['-c', 'rm -rf ../other'])\""),
    asks(kInterpreterCode, "started command", "perl -e 'system(\"rm\", \"-rf\", \"../other\")'"),
    asks(kInterpreterCode, "started command", "perl -e 'print `cat $f`'"),
    asks(kInterpreterCode, "started command",
         "python3 -c \"import subprocess as sp; sp.run(cmd)\""),
    asks(kInterpreterCode, "started command",
         "python3 -c \"import subprocess; subprocess.run(['ls']); subprocess.run(cmd)\""),
    asks(kInterpreterCode, "started command",
         "python3 -c \"from subprocess import run; run(cmd)\""),
};

const RegisteredTable kInterpreterCodeTable{"interpreter code", kProjectFolder,
                                            kInterpreterCodeRows};

}  // namespace
}  // namespace quenlow::services::command_safety
