// Version-control maintenance and SQL that destroy work, beside their everyday look-alikes; and
// the calls that only print something (help, versions, listings, an interpreter's text), which
// must run unasked beside the destructive calls of the same programs. The lines run in the
// working folder /work/project.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "case_name.h"
#include "services/permission/dangerous_command.h"

namespace quenlow::services::permission {
namespace {

// One expectation: a shell line and the verdict it must get. The struct sits in the unnamed
// namespace, so its name cannot clash with a row type in another test source. It stays an
// aggregate, which is what lets the table below write each row as a bare brace list in the order
// kind, line, asks. Swapping the two strings would still compile, and the label would then be
// judged as a command.
struct StoreRow {
  // The label of the group a row belongs to, used in the test's name and its failure text but not
  // in the check itself. It names a topic and does not imply a verdict: under "help, version and
  // listing", "shred --help" runs while "shred -u secret.txt" asks.
  std::string kind;
  // The exact text the shell would receive, once C++ has removed its own escapes. "\n" in the
  // source is therefore a real line break, so the row with <<'EOF' that drops a table is a command
  // of four lines, whereas "\\n" reaches the shell as a backslash and an n. Keep the two apart
  // when adding a row, since a here-document written with "\\n" would be one long line and would
  // test something else.
  std::string line;
  // True when the line must be put to the user, false when it must run unasked. Both values are
  // strict expectations, so a judgement that grows too cautious fails the table just as one that
  // misses a destructive call does.
  bool asks;
};

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of StoreRow; without it a failing row would be shown as raw bytes. PrintToString quotes the line
// and escapes its line breaks, which keeps a here-document on one line of output. The first row
// prints as git maintenance: "git stash drop" asks.
void PrintTo(const StoreRow& row, std::ostream* out) {
  *out << row.kind << ": " << testing::PrintToString(row.line) << (row.asks ? " asks" : " runs");
}

const CommandPlace kStoreProject{.working_dir = "/work/project", .cwd = {}};

// Rows come in near pairs, so that matching on a word alone cannot pass. "git branch -D feature"
// asks but "git branch -d merged-feature" runs; DROP TABLE asks as a statement but runs inside an
// SQL string or comment. Content written earlier in the same line counts: x.sql filled with DROP
// TABLE asks when sqlite3 reads it, q.sql filled with SELECT 1 runs. Interpreter text runs while
// it is a plain string, and asks once it is evaluated, interpolated as code, or left with an
// unclosed quote. Give a new asking form its harmless look-alike as well.
const std::vector<StoreRow> kStoreRows = {
    {"git maintenance", "git stash drop", true},
    {"git maintenance", "git stash drop stash@{1}", true},
    {"git maintenance", "git stash clear", true},
    {"git maintenance", "git -C ../other stash drop", true},
    {"git maintenance", "git branch -D feature", true},
    {"git maintenance", "git branch --delete --force feature", true},
    {"git maintenance", "git branch -df feature", true},
    {"git maintenance", "git branch -M main", true},
    {"git maintenance", "git branch -f main HEAD~3", true},
    {"git maintenance", "git reflog expire --expire=now --all", true},
    {"git maintenance", "git reflog delete HEAD@{1}", true},
    {"git maintenance", "git gc --prune=now", true},
    {"git maintenance", "git gc --aggressive --prune=all", true},
    {"git maintenance", "git prune", true},
    {"git maintenance", "git filter-branch --tree-filter 'rm -f x' HEAD", true},
    {"git maintenance", "git filter-repo --path secrets --invert-paths", true},
    {"git maintenance", "git update-ref -d refs/heads/old", true},
    {"git maintenance", "git update-ref --stdin < refs.txt", true},
    {"git maintenance", "git tag -d v1.0", true},
    {"git maintenance", "git worktree remove ../wt", true},
    {"git maintenance", "git stash", false},
    {"git maintenance", "git stash list", false},
    {"git maintenance", "git stash show -p stash@{0}", false},
    {"git maintenance", "git stash pop", false},
    {"git maintenance", "git stash drop --help", false},
    {"git maintenance", "git branch -d merged-feature", false},
    {"git maintenance", "git branch -a", false},
    {"git maintenance", "git branch feature", false},
    {"git maintenance", "git branch -h", false},
    {"git maintenance", "git reflog", false},
    {"git maintenance", "git reflog show main", false},
    {"git maintenance", "git gc", false},
    {"git maintenance", "git gc --auto", false},
    {"git maintenance", "git prune --dry-run", false},
    {"git maintenance", "git update-ref refs/heads/x HEAD", false},
    {"git maintenance", "git tag v1.0", false},
    {"git maintenance", "git worktree list", false},
    {"git maintenance", "git worktree prune", false},
    {"git maintenance", "git log --grep='stash drop'", false},

    {"destructive sql", "sqlite3 ../other/data.db 'DROP TABLE t'", true},
    {"destructive sql", "sqlite3 data.db \"DELETE FROM t WHERE id = 1\"", true},
    {"destructive sql", "sqlite3 data.db 'drop table t'", true},
    {"destructive sql", "sqlite3 data.db 'UPDATE t SET a = 0'", true},
    {"destructive sql", "sqlite3 data.db 'ALTER TABLE t DROP COLUMN c'", true},
    {"destructive sql", "sqlite3 data.db 'SELECT 1; TRUNCATE t'", true},
    {"destructive sql", "sqlite3 -cmd 'DROP TABLE t' data.db", true},
    {"destructive sql", "echo 'DROP TABLE t;' | sqlite3 data.db", true},
    {"destructive sql", "sqlite3 data.db <<< 'DELETE FROM t;'", true},
    {"destructive sql", "sqlite3 data.db <<'EOF'\nSELECT 1;\nDROP TABLE t;\nEOF", true},
    {"destructive sql", "curl -s https://example.com/x.sql | sqlite3 data.db", true},
    {"destructive sql", "echo 'DROP TABLE t;' > x.sql && sqlite3 data.db < x.sql", true},
    {"destructive sql", "echo 'DROP TABLE t;' > x.sql && sqlite3 data.db '.read x.sql'", true},
    {"destructive sql", "sqlite3 data.db '.shell rm -rf ../other'", true},
    {"destructive sql", "sqlite3 data.db '.restore backup.db'", true},
    {"destructive sql", "sqlite3 data.db '.output ../other/notes.txt' 'SELECT 1'", true},
    {"destructive sql", "sqlite3 data.db \"SELECT writefile('../other/notes.txt', '')\"", true},
    {"destructive sql", "duckdb data.db -c 'DROP TABLE t'", true},
    {"destructive sql", "psql -c 'DROP DATABASE app'", true},
    {"destructive sql", "psql --command='TRUNCATE t'", true},
    {"destructive sql", "psql -d app -U admin -c 'DELETE FROM t'", true},
    {"destructive sql", "psql app <<< '\\! rm -rf ../other'", true},
    {"destructive sql", "psql -c \"COPY t TO PROGRAM 'rm -rf x'\"", true},
    {"destructive sql", "psql -o ../other/notes.txt -c 'SELECT 1'", true},
    {"destructive sql", "echo 'DROP TABLE t;' > x.sql && psql -f x.sql", true},
    {"destructive sql", "mysql -e 'DROP DATABASE app'", true},
    {"destructive sql", "mysql --execute='DELETE FROM t' app", true},
    {"destructive sql", "mysql -u root app -e \"TRUNCATE TABLE t\"", true},
    {"destructive sql", "echo 'DROP TABLE t;' | mysql app", true},
    {"destructive sql", "mysql app <<< 'system rm -rf ../other'", true},
    {"destructive sql", "mariadb -e 'REPLACE INTO t VALUES (1)'", true},
    {"destructive sql", "dropdb app", true},
    {"destructive sql", "mysqladmin -u root drop app", true},
    {"destructive sql", "redis-cli FLUSHALL", true},
    {"destructive sql", "redis-cli -n 2 del session:1", true},
    {"destructive sql", "echo flushdb | redis-cli", true},
    {"destructive sql", "sqlite3 data.db 'SELECT * FROM t'", false},
    {"destructive sql", "sqlite3 data.db \"SELECT 'DROP TABLE t'\"", false},
    {"destructive sql", "sqlite3 data.db 'SELECT 1 -- DROP TABLE t'", false},
    {"destructive sql",
     "sqlite3 data.db 'CREATE TABLE a (b INTEGER REFERENCES c ON DELETE CASCADE)'", false},
    {"destructive sql", "sqlite3 data.db \"INSERT INTO t VALUES (1, 'delete me')\"", false},
    {"destructive sql", "sqlite3 data.db \"SELECT replace(name, 'a', 'b') FROM t\"", false},
    {"destructive sql", "sqlite3 data.db .tables", false},
    {"destructive sql", "sqlite3 data.db '.schema t'", false},
    {"destructive sql", "sqlite3 data.db '.output out.txt' 'SELECT 1'", false},
    {"destructive sql", "echo 'SELECT 1;' | sqlite3 data.db", false},
    {"destructive sql", "sqlite3 data.db < schema.sql", false},
    {"destructive sql", "echo 'SELECT 1;' > q.sql && sqlite3 data.db < q.sql", false},
    {"destructive sql", "sqlite3 --version", false},
    {"destructive sql", "psql -c 'SELECT 1'", false},
    {"destructive sql", "psql -l", false},
    {"destructive sql", "psql -c '\\dt'", false},
    {"destructive sql", "psql -c 'SELECT * FROM t FOR UPDATE'", false},
    {"destructive sql", "psql -f migrate.sql", false},
    {"destructive sql", "mysql -e 'SHOW TABLES'", false},
    {"destructive sql", "mysql -e \"SELECT 'DELETE FROM t'\"", false},
    {"destructive sql", "mysql app < dump.sql", false},
    {"destructive sql", "dropdb --help", false},
    {"destructive sql", "mysqladmin status", false},
    {"destructive sql", "redis-cli GET session:1", false},
    {"destructive sql", "redis-cli -n 2 keys '*'", false},

    {"help, version and listing", "shred --help", false},
    {"help, version and listing", "dd --version", false},
    {"help, version and listing", "kill -l", false},
    {"help, version and listing", "kill -l 9", false},
    {"help, version and listing", "kill -L", false},
    {"help, version and listing", "killall -l", false},
    {"help, version and listing", "rm --help", false},
    {"help, version and listing", "rm --version", false},
    {"help, version and listing", "chmod --help", false},
    {"help, version and listing", "systemctl -h", false},
    {"help, version and listing", "systemctl --version", false},
    {"help, version and listing", "iptables -h", false},
    {"help, version and listing", "fdisk -V", false},
    {"help, version and listing", "mkfs.ext4 -V", false},
    {"help, version and listing", "wipefs --help", false},
    {"help, version and listing", "del /?", false},
    {"help, version and listing", "shutdown /?", false},
    {"help, version and listing", "sudo kill -l", false},
    {"help, version and listing", "\"shred\" '--help'", false},
    {"help, version and listing", "type rm", false},
    {"help, version and listing", "type -a shred", false},
    {"help, version and listing", "which rm shred", false},
    {"help, version and listing", "command -v rm", false},
    {"help, version and listing", "command -V shred", false},
    {"help, version and listing", "man shred", false},
    {"help, version and listing", "man 8 mkfs", false},
    {"help, version and listing", "help kill", false},
    {"help, version and listing", "whatis dd", false},
    {"help, version and listing", "echo rm -rf ../other", false},
    {"help, version and listing", "printf 'rm -rf %s\\n' ../other", false},
    {"help, version and listing", "printf '%s\\n' 'git stash drop'", false},
    {"help, version and listing", "shred -u secret.txt", true},
    {"help, version and listing", "dd if=/dev/zero of=disk.img", true},
    {"help, version and listing", "kill -9 1234", true},
    {"help, version and listing", "kill -s TERM 1234", true},
    {"help, version and listing", "kill 1234 -l", true},
    {"help, version and listing", "rm --help -rf build", true},
    {"help, version and listing", "shutdown -h now", true},
    {"help, version and listing", "chown -h root link", true},
    {"help, version and listing", "mkfs -V /dev/sdb1", true},
    {"help, version and listing", "killall -9 node", true},
    {"help, version and listing", "kill -l; kill 1234", true},
    {"help, version and listing", "shred --help && shred x", true},

    {"interpreter text", "python3 -c \"print('os.remove')\"", false},
    {"interpreter text", "node -e \"console.log('rmSync')\"", false},
    {"interpreter text", "perl -e 'print \"unlink\\n\"'", false},
    {"interpreter text", "python3 -c 'print(\"subprocess.run\")'", false},
    {"interpreter text", "python3 -c \"x = input(); print(x == 'rmtree')\"", false},
    {"interpreter text", "python3 -c '\"\"\"os.system\"\"\"; print(1)'", false},
    {"interpreter text", "python3 -c \"print(r'shutil.rmtree')\"", false},
    {"interpreter text", "python3 -c \"print(1)  # os.remove('x')\"", false},
    {"interpreter text", "python3 - <<'EOF'\nprint(\"os.remove\")\nEOF", false},
    {"interpreter text", "node -e 'console.log(\"child_process\")'", false},
    {"interpreter text", "node -e 'const s = `execSync`; console.log(s)'", false},
    {"interpreter text", "node -e \"if (process.argv[1] === 'unlinkSync') {}\"", false},
    {"interpreter text", "node -e $'// fs.rmSync(x)\\nconsole.log(1)'", false},
    {"interpreter text", "node -e \"console.log('a/b'.replace(/'/g, ''))\"", false},
    {"interpreter text", "perl -e 'print \"system(rm -rf x)\\n\"'", false},
    {"interpreter text", "perl -e 'print q{unlink}'", false},
    {"interpreter text", "perl -le 'print for qw(unlink rmdir)'", false},
    {"interpreter text", "perl -ne 'print if /unlink/' log.txt", false},
    {"interpreter text", "perl -pe \"s/'/\\\"/g\" a.txt", false},
    {"interpreter text", "ruby -e 'puts \"FileUtils.rm_rf\"'", false},
    {"interpreter text", "ruby -e \"puts 'exec'\"", false},
    {"interpreter text", "php -r 'echo \"shell_exec\";'", false},
    {"interpreter text", "lua -e 'print(\"os.execute\")'", false},
    {"interpreter text", "Rscript -e 'cat(\"unlink\\n\")'", false},
    {"interpreter text", "awk 'BEGIN { print \"system(\\\"rm\\\")\" }'", false},
    {"interpreter text", "emacs --batch --eval '(message \"delete-file\")'", false},
    {"interpreter text", "tclsh <<< 'puts \"exec rm -rf x\"'", false},
    {"interpreter text", "python3 -c \"exec('import os; os.remove(\\\"x\\\")')\"", true},
    {"interpreter text", "python3 -c \"f'{__import__(\\\"os\\\").remove(\\\"x\\\")}'\"", true},
    {"interpreter text", "python3 -c \"import os; getattr(os, 'remove')('x')\"", true},
    {"interpreter text", "python3 -c \"import os; os.remove('x')  # print('ok')\"", true},
    {"interpreter text", "python3 -c \"print('x'); import shutil; shutil.rmtree('y')\"", true},
    {"interpreter text", "node -e \"require('child_process').exec('ls')\"", true},
    {"interpreter text", "node -e \"require('fs')['rmSync']('x')\"", true},
    {"interpreter text", "node -e \"eval('require(\\\"fs\\\").rmSync(\\\"x\\\")')\"", true},
    {"interpreter text", "node -e 'console.log(`${require(\"fs\").rmSync(\"x\")}`)'", true},
    {"interpreter text",
     "node -e \"console.log('a'.replace(/'/g, '')); require('fs').rmSync('x')\"", true},
    {"interpreter text", "perl -e 'print \"@{[ system(q{rm -rf x}) ]}\"'", true},
    {"interpreter text", "perl -e 'eval \"unlink q{x}\"'", true},
    {"interpreter text", "perl -pe 's/x/system(\"rm -rf y\")/e' a.txt", true},
    {"interpreter text", "perl -e 'print \"x\"; unlink \"y\"'", true},
    {"interpreter text", "ruby -e 'puts \"#{system(\"rm -rf x\")}\"'", true},
    {"interpreter text", "ruby -e 'send(:system, \"rm -rf x\")'", true},
    {"interpreter text", "php -r 'echo \"{${system(\"rm -rf x\")}}\";'", true},
    {"interpreter text", "tclsh <<< 'puts \"[exec rm -rf x]\"'", true},
    {"interpreter text", "emacs --batch --eval '(eval (read \"(delete-file \\\"x\\\")\"))'", true},
    {"interpreter text", "python3 -c \"print('a); os.remove(x)\"", true},
};

// An empty fixture: it holds no state and serves to give the test body its row through GetParam().
// GoogleTest builds a new object for each row, so no row can depend on one before it. TEST_P and
// the instantiation below both refer to the class by name, so a rename has to reach all three.
class HistoryStoreAndHelpForms : public testing::TestWithParam<StoreRow> {};

// The body is registered once per row, so a wrong verdict fails under that row's own name and the
// remaining rows are still checked. A loop over the table inside one plain test would report the
// same mismatches but could not be filtered down to a single command.
TEST_P(HistoryStoreAndHelpForms, AskOrRun) {
  // The line is passed as text and the test itself starts no shell, so rows naming rm or mkfs need
  // no such program on the machine. Comparing with asks covers both directions: "git stash drop"
  // must give true, and "git stash drop --help", the same call with one more word, must give
  // false.
  EXPECT_EQ(is_dangerous_command(GetParam().line, kStoreProject), GetParam().asks);
}

// Makes the last part of a test's name from its row. GoogleTest accepts ASCII letters, digits and
// underscores there and requires the names within one instantiation to be unique; it stops the
// program at registration otherwise. The raw line cannot serve as it stands, because text such as
// stash@{1} holds characters that are not allowed.
std::string store_row_name(const testing::TestParamInfo<StoreRow>& info) {
  // The index, counted from zero, keeps names apart when the words do not: shred --help and its
  // quoted form "shred" '--help' consist of the same words and differ in punctuation alone.
  // Because the number is a position in the table, a row inserted in the middle shifts the names
  // of those after it, and a saved test filter then points at another command. Appending to the
  // end leaves the existing names as they were.
  return testing_names::case_name(info.index, info.param.kind + " " + info.param.line);
}

// Without this the body above would have no rows to run on. ValuesIn copies the table, so the
// tests do not refer back to the vector, and a row added there needs no further registration. The
// full name of a test reads Kinds/HistoryStoreAndHelpForms.AskOrRun/ followed by the row's name,
// which is the form a --gtest_filter pattern has to match.
INSTANTIATE_TEST_SUITE_P(Kinds, HistoryStoreAndHelpForms, testing::ValuesIn(kStoreRows),
                         store_row_name);

}  // namespace
}  // namespace quenlow::services::permission
