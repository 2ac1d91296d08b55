// The programs that run on the machine and the jobs it keeps: services and their managers,
// processes found by name or port, schedulers, the system's logs and the database servers with
// the clients the database check does not read. Each row names its read-only uses; every other
// use changes the machine (system_programs.h).
#include <array>

#include "services/command_safety/system_programs.h"

namespace quenlow::services::command_safety {
namespace {

constexpr auto kServicePrograms = std::to_array<SystemProgram>({
    // Services.
    {.names = "service", .reads = "* status, --status-all, $"},
    {.names = "rc-service", .reads = "* status, -l, --list, -e, --exists"},
    {.names = "rc-update", .reads = "$, show, -v"},
    {.names = "launchctl",
     .reads = "list, print, print-cache, print-disabled, blame, help, version, procinfo, "
              "dumpstate, managerpid, manageruid, managername, error, getenv, hostinfo, "
              "resolveport, examine"},
    {.names = "sv", .reads = "status, s, check"},
    {.names = "supervisorctl",
     .values = "-c -u -s",
     .reads = "status, avail, help, version, pid, tail, maintail"},
    {.names = "initctl", .reads = "list, status, version, show-config"},
    {.names = "chkconfig", .reads = "$, --list"},
    {.names = "update-rc.d"},
    {.names = "systemd-analyze",
     .reads = "$, time, blame, critical-chain, plot, dot, dump, cat-config, unit-files, "
              "unit-paths, exit-status, capability, condition, syscall-filter, calendar, "
              "timestamp, timespan, security, inspect-elf, verify, log-level $, log-target $, "
              "service-watchdogs $"},
    {.names = "loginctl",
     .reads = "$, list-sessions, session-status, show-session, list-users, user-status, show-user, "
              "list-seats, seat-status, show-seat"},
    {.names = "busctl",
     .reads = "$, list, status, introspect, tree, monitor, get-property, capture"},
    {.names = "pm2 forever",
     .reads = "list, ls, l, status, show, describe, info, logs, monit, jlist, prettylist, env, id, "
              "report, -v"},

    // Processes found by name or port.
    {.names = "fuser", .reads = "*", .changes = "-k, --kill"},
    {.names = "kill-port killport fkill skill snice renice xkill killall5"},
    {.names = "start-stop-daemon", .reads = "-T, --status"},

    // Schedulers and deferred runners.
    {.names = "at batch", .reads = "-l, -c, -V"},
    {.names = "atrm anacron crond cron incrond"},
    {.names = "crontab", .values = "-u", .reads = "-l, --list"},
    {.names = "schtasks", .reads = "/query, /QUERY, /Query"},

    // The system's logs.
    {.names = "journalctl",
     .values = "--vacuum-size --vacuum-time --vacuum-files --unit --since --until --directory "
               "--file",
     .flags = "--rotate --flush --sync --disk-usage --verify --follow --reverse --relinquish-var "
              "--smart-relinquish-var",
     .reads = "$, *",
     .changes = "--vacuum-size, --vacuum-time, --vacuum-files, --rotate, --flush, --sync, "
                "--relinquish-var, --smart-relinquish-var, --setup-keys, --update-catalog"},
    {.names = "logrotate", .reads = "-d, --debug"},

    // Database servers and the clients the database check does not read (it judges dropdb and
    // dropuser).
    {.names = "mongosh mongo cqlsh clickhouse-client sqlcmd arangosh cypher-shell mongorestore "
              "mongoimport mongofiles createdb createuser mysqlimport redis-server mongod mysqld "
              "postgres memcached"},
    // A restore into a database changes it; without one it prints the dump's SQL or writes it
    // to -f, and -l lists the dump's contents.
    {.names = "pg_restore",
     .values = "-d --dbname -f --file -h --host -p --port -U --username -n --schema -t --table -j "
               "--jobs -L --use-list -I --index -P --function -T --trigger -S --superuser --role "
               "-F --format",
     .reads = "$, *",
     .changes = "-d, --dbname",
     .dry_runs = "-l, --list",
     .writes = "-f --file"},
    {.names = "etcdctl",
     .reads = "get, member list, endpoint health, endpoint status, version, help"},
    {.names = "consul",
     .reads = "members, info, version, kv get, catalog services, catalog nodes, "
              "catalog datacenters, monitor, help"},
    {.names = "influx", .reads = "ping, version, bucket list, org list, config list, help"},
    {.names = "cockroach", .reads = "version, node status, node ls, help"},
    {.names = "pg_ctl", .reads = "status"},
    {.names = "pg_ctlcluster", .reads = "* * status"},
});

}  // namespace

std::span<const SystemProgram> service_programs() {
  return kServicePrograms;
}

}  // namespace quenlow::services::command_safety
