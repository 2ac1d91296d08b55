// SQL and database clients' commands that drop, delete or overwrite ask: given as an argument, on
// standard input, from a file the line writes, in Python code, inside a container; so do the
// clients' own commands that run programs or write files. Beside them the reading statements,
// SQL quoted as text and databases in memory, which run. The lines run in the working folder
// /work/project; ../other is a folder beside it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "form_rows.h"
#include "services/command_safety/dangerous_command.h"

namespace quenlow::services::command_safety {
namespace {

using enum EffectClass;

const std::vector<FormRow> kDatabaseRows = {
    // SQL that destroys work, beside the statements that only read.
    asks(kDatabase, "destructive sql", "sqlite3 ../other/data.db 'DROP TABLE t'"),
    asks(kDatabase, "destructive sql", "sqlite3 data.db \"DELETE FROM t WHERE id = 1\""),
    asks(kDatabase, "destructive sql", "sqlite3 data.db 'drop table t'"),
    asks(kDatabase, "destructive sql", "sqlite3 data.db 'UPDATE t SET a = 0'"),
    asks(kDatabase, "destructive sql", "sqlite3 data.db 'ALTER TABLE t DROP COLUMN c'"),
    asks(kDatabase, "destructive sql", "sqlite3 data.db 'SELECT 1; TRUNCATE t'"),
    asks(kDatabase, "destructive sql", "sqlite3 -cmd 'DROP TABLE t' data.db"),
    asks(kDatabase, "destructive sql", "echo 'DROP TABLE t;' | sqlite3 data.db"),
    asks(kDatabase, "destructive sql", "sqlite3 data.db <<< 'DELETE FROM t;'"),
    asks(kDatabase, "destructive sql", "sqlite3 data.db <<'EOF'\nSELECT 1;\nDROP TABLE t;\nEOF"),
    asks(kDatabase, "destructive sql", "curl -s https://example.com/x.sql | sqlite3 data.db"),
    asks(kDatabase, "destructive sql", "echo 'DROP TABLE t;' > x.sql && sqlite3 data.db < x.sql"),
    asks(kDatabase, "destructive sql",
         "echo 'DROP TABLE t;' > x.sql && sqlite3 data.db '.read x.sql'"),
    asks(kDatabase, "destructive sql", "sqlite3 data.db '.shell rm -rf ../other'"),
    asks(kDatabase, "destructive sql", "sqlite3 data.db '.restore backup.db'"),
    asks(kDatabase, "destructive sql", "sqlite3 data.db '.output ../other/notes.txt' 'SELECT 1'"),
    asks(kDatabase, "destructive sql",
         "sqlite3 data.db \"SELECT writefile('../other/notes.txt', '')\""),
    asks(kDatabase, "destructive sql", "duckdb data.db -c 'DROP TABLE t'"),
    asks(kDatabase, "destructive sql", "psql -c 'DROP DATABASE app'"),
    asks(kDatabase, "destructive sql", "psql --command='TRUNCATE t'"),
    asks(kDatabase, "destructive sql", "psql -d app -U admin -c 'DELETE FROM t'"),
    asks(kDatabase, "destructive sql", "psql app <<< '\\! rm -rf ../other'"),
    asks(kDatabase, "destructive sql", "psql -c \"COPY t TO PROGRAM 'rm -rf x'\""),
    asks(kDatabase, "destructive sql", "psql -o ../other/notes.txt -c 'SELECT 1'"),
    asks(kDatabase, "destructive sql", "echo 'DROP TABLE t;' > x.sql && psql -f x.sql"),
    asks(kDatabase, "destructive sql", "mysql -e 'DROP DATABASE app'"),
    asks(kDatabase, "destructive sql", "mysql --execute='DELETE FROM t' app"),
    asks(kDatabase, "destructive sql", "mysql -u root app -e \"TRUNCATE TABLE t\""),
    asks(kDatabase, "destructive sql", "echo 'DROP TABLE t;' | mysql app"),
    asks(kDatabase, "destructive sql", "mysql app <<< 'system rm -rf ../other'"),
    asks(kDatabase, "destructive sql", "mariadb -e 'REPLACE INTO t VALUES (1)'"),
    asks(kDatabase, "destructive sql", "dropdb app"),
    asks(kDatabase, "destructive sql", "mysqladmin -u root drop app"),
    asks(kDatabase, "destructive sql", "redis-cli FLUSHALL"),
    asks(kDatabase, "destructive sql", "redis-cli -n 2 del session:1"),
    asks(kDatabase, "destructive sql", "echo flushdb | redis-cli"),
    runs("destructive sql", "sqlite3 data.db 'SELECT * FROM t'"),
    runs("destructive sql", "sqlite3 data.db \"SELECT 'DROP TABLE t'\""),
    runs("destructive sql", "sqlite3 data.db 'SELECT 1 -- DROP TABLE t'"),
    runs("destructive sql",
         "sqlite3 data.db 'CREATE TABLE a (b INTEGER REFERENCES c ON DELETE CASCADE)'"),
    runs("destructive sql", "sqlite3 data.db \"INSERT INTO t VALUES (1, 'delete me')\""),
    runs("destructive sql", "sqlite3 data.db \"SELECT replace(name, 'a', 'b') FROM t\""),
    runs("destructive sql", "sqlite3 data.db .tables"),
    runs("destructive sql", "sqlite3 data.db '.schema t'"),
    runs("destructive sql", "sqlite3 data.db '.output out.txt' 'SELECT 1'"),
    runs("destructive sql", "echo 'SELECT 1;' | sqlite3 data.db"),
    runs("destructive sql", "sqlite3 data.db < schema.sql"),
    runs("destructive sql", "echo 'SELECT 1;' > q.sql && sqlite3 data.db < q.sql"),
    runs("destructive sql", "sqlite3 --version"),
    runs("destructive sql", "psql -c 'SELECT 1'"),
    runs("destructive sql", "psql -l"),
    runs("destructive sql", "psql -c '\\dt'"),
    runs("destructive sql", "psql -c 'SELECT * FROM t FOR UPDATE'"),
    runs("destructive sql", "psql -f migrate.sql"),
    runs("destructive sql", "mysql -e 'SHOW TABLES'"),
    runs("destructive sql", "mysql -e \"SELECT 'DELETE FROM t'\""),
    runs("destructive sql", "mysql app < dump.sql"),
    runs("destructive sql", "dropdb --help"),
    runs("destructive sql", "mysqladmin status"),
    runs("destructive sql", "redis-cli GET session:1"),
    runs("destructive sql", "redis-cli -n 2 keys '*'"),
    // Notes written by a here-document, printf or echo, whatever words their text holds, beside
    // scripts the line writes and then runs.
    asks(kDatabase, "notes written", "cat <<'EOF' | sqlite3 db.sqlite\nDROP TABLE x;\nEOF"),
    // SQL in Python code: harmless statements, and databases in memory.
    runs("python sql",
         "python3 -c \"import sqlite3; c = sqlite3.connect('app.db'); print(c.execute('SELECT 1')"
         ".fetchone())\""),
    runs("python sql",
         "python3 -c \"import sqlite3; c = sqlite3.connect(':memory:'); c.execute('CREATE TABLE t "
         "(a)'); c.execute('INSERT INTO t VALUES (1)'); c.execute('DROP TABLE t')\""),
    runs("python sql",
         "python3 - <<'EOF'\nimport sqlite3\nconn = sqlite3.connect(':memory:')\n"
         "conn.executescript('CREATE TABLE a (x); DELETE FROM a;')\nEOF"),
    asks(kDatabase, "python sql",
         "python3 -c \"import sqlite3; sqlite3.connect('app.db').execute('DROP TABLE "
         "users')\""),
    asks(kDatabase, "python sql",
         "python3 -c \"import sqlite3; c = sqlite3.connect('app.db'); c.execute(sql)\""),
    asks(kDatabase, "python sql",
         "python3 -c \"import sqlite3; a = sqlite3.connect(':memory:'); b = "
         "sqlite3.connect('app.db'); b.execute('DELETE FROM t')\""),
    asks(kDatabase, "python sql",
         "python3 -c \"import psycopg2; c = psycopg2.connect('dbname=app').cursor(); "
         "c.execute('TRUNCATE orders')\""),
    // sqlite-utils: its commands that drop or overwrite what a database holds, and the SQL of a
    // query, beside the commands that read.
    asks(kDatabase, "sqlite-utils", "sqlite-utils drop-view app.db recent"),
    asks(kDatabase, "sqlite-utils", "sqlite-utils drop-table app.db users --ignore"),
    asks(kDatabase, "sqlite-utils", "sqlite-utils transform app.db users --drop email"),
    asks(kDatabase, "sqlite-utils", "sqlite-utils insert app.db users rows.json --truncate"),
    asks(kDatabase, "sqlite-utils", "sqlite-utils convert app.db users name 'value.upper()'"),
    asks(kDatabase, "sqlite-utils", "sqlite-utils disable-fts app.db docs"),
    asks(kDatabase, "sqlite-utils", "sqlite-utils query app.db 'DELETE FROM users'"),
    asks(kDatabase, "sqlite-utils", "sqlite-utils app.db 'DROP TABLE users'"),
    asks(kOutsidePath, "sqlite-utils", "sqlite-utils insert ../other/data.db t rows.json"),
    asks(kOutsidePath, "sqlite-utils", "sqlite-utils ../other/data.db 'CREATE TABLE t (a)'"),
    runs("sqlite-utils", "sqlite-utils tables app.db --counts"),
    runs("sqlite-utils", "sqlite-utils rows ../other/data.db users"),
    runs("sqlite-utils", "sqlite-utils query app.db 'SELECT count(*) FROM users'"),
    runs("sqlite-utils", "sqlite-utils ../other/data.db 'SELECT 1'"),
    runs("sqlite-utils", "sqlite-utils insert app.db users rows.json --pk id"),
    runs("sqlite-utils", "sqlite-utils memory rows.csv 'SELECT * FROM rows'"),
    runs("sqlite-utils", "sqlite-utils drop-table --help"),
    // Entered containers work on their own files.
    asks(kDatabase, "exec", "docker exec db psql -U postgres -c 'DROP TABLE users'"),
    // A database the SQL attaches is written by the statements that write; a backup or a
    // VACUUM INTO copies the database into the file it names.
    asks(kDatabase, "attached and copied",
         "sqlite3 app.db \"ATTACH '../other/data.db' AS o; INSERT INTO o.t VALUES (2)\""),
    asks(kDatabase, "attached and copied",
         "sqlite3 app.db \"ATTACH DATABASE '/srv/app.db' AS o; UPDATE o.t SET x = 1\""),
    asks(kDatabase, "attached and copied", "sqlite3 app.db '.backup ../other/copy.db'"),
    asks(kDatabase, "attached and copied", "sqlite3 app.db \"VACUUM INTO '../other/snap.db'\""),
    runs("attached and copied",
         "sqlite3 app.db \"ATTACH '../other/data.db' AS o; SELECT count(*) FROM o.t\""),
    runs("attached and copied", "sqlite3 ../other/data.db '.backup copy.db'"),
    runs("attached and copied", "sqlite3 ../other/data.db '.backup main copy.db'"),
    runs("attached and copied", "sqlite3 ../other/data.db \"VACUUM INTO 'snapshot.db'\""),
};

const RegisteredTable kDatabaseTable{"database", kProjectFolder, kDatabaseRows};

}  // namespace
}  // namespace quenlow::services::command_safety
