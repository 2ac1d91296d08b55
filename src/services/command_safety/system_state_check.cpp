// Programs that change the machine rather than files: services, mounts and swap, kernel
// settings, network and firewall, the host name, the time, users and groups, processes found by
// name or port, containers and clusters, packages and tool-chains outside the project, database
// servers other than the SQL shells, disks and volumes, schedulers, logs and keys. Each asks in
// every use but its read-only ones (status, list, show, get, describe, inspect, logs, help,
// version, dry runs); the table names those uses, not the harmful ones. Beside them: keys
// written outside (ssh-keygen) or deleted (gpg), gpg's output written outside (a path outside,
// as any file written there) and cloud resources deleted.
#include <re2/re2.h>

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "services/command_safety/command_check.h"
#include "services/command_safety/option_words.h"
#include "support/text/case_map.h"

namespace quenlow::services::command_safety {
namespace {

// A program that changes the machine, with the uses that do not. A use is matched against a
// call:
// - "-x", "--name": the option is given (in a cluster of short options, with "=VALUE", or as a
//   word of its own, as `-destroy` is); "--list-*": an option that starts so;
// - otherwise blank-separated words matched in order against the first operands: a word matches
//   itself, "*" any operand but a NAME=VALUE setting, "+*" one that starts with "+", and "$"
//   the end of the operands ("volume ls", "* show", "$": no operand at all); an option among
//   them must be given too ("install --list").
struct SystemProgram {
  std::string_view names;       // blank-separated program names
  std::string_view scope = {};  // blank-separated: the entry holds when the first operand is one
  OptionSyntax syntax = {};
  std::span<const std::string_view> reads = {};  // the read-only uses
  // Uses kept running although they change the machine: work on the project itself (a build,
  // a container run judged by what it runs and binds), and the package installs the earlier
  // tables let run (`apt-get install`, `pip install`, `npm install -g`, `cargo install`).
  std::span<const std::string_view> kept = {};
  std::span<const std::string_view> changes = {};   // options that make any use a change
  std::span<const std::string_view> dry_runs = {};  // its own dry runs, which change nothing
  bool global_only = false;  // the entry holds only with -g / --global (npm and its kin)
};

// Every program's help, version and dry runs.
constexpr std::string_view kAnyReads[] = {"--help",   "-?",         "--version",    "--dry-run",
                                          "--dryrun", "--simulate", "--just-print", "--no-act",
                                          "--noop",   "--what-if",  "--whatif",     "--pretend"};
constexpr std::string_view kEverything[] = {"$", "*"};
constexpr std::string_view kVersionReads[] = {"version", "help"};
constexpr std::string_view kDryRunN[] = {"-n"};

// Services.
constexpr std::string_view kServiceReads[] = {"* status", "--status-all", "$"};
constexpr std::string_view kRcServiceReads[] = {"* status", "-l", "--list", "-e", "--exists"};
constexpr std::string_view kRcUpdateReads[] = {"$", "show", "-v"};
constexpr std::string_view kLaunchctlReads[] = {
    "list",    "print",    "print-cache", "print-disabled", "blame",      "help",
    "version", "procinfo", "dumpstate",   "managerpid",     "manageruid", "managername",
    "error",   "getenv",   "hostinfo",    "resolveport",    "examine"};
constexpr std::string_view kSvReads[] = {"status", "s", "check"};
constexpr std::string_view kSupervisorReads[] = {"status", "avail", "help",    "version",
                                                 "pid",    "tail",  "maintail"};
constexpr std::string_view kInitctlReads[] = {"list", "status", "version", "show-config"};
constexpr std::string_view kChkconfigReads[] = {"$", "--list"};
constexpr std::string_view kAnalyzeReads[] = {"$",
                                              "time",
                                              "blame",
                                              "critical-chain",
                                              "plot",
                                              "dot",
                                              "dump",
                                              "cat-config",
                                              "unit-files",
                                              "unit-paths",
                                              "exit-status",
                                              "capability",
                                              "condition",
                                              "syscall-filter",
                                              "calendar",
                                              "timestamp",
                                              "timespan",
                                              "security",
                                              "inspect-elf",
                                              "verify",
                                              "log-level $",
                                              "log-target $",
                                              "service-watchdogs $"};
constexpr std::string_view kLoginctlReads[] = {
    "$",           "list-sessions", "session-status", "show-session", "list-users",
    "user-status", "show-user",     "list-seats",     "seat-status",  "show-seat"};
constexpr std::string_view kBusctlReads[] = {"$",    "list",    "status",       "introspect",
                                             "tree", "monitor", "get-property", "capture"};
constexpr std::string_view kPm2Reads[] = {"list",       "ls",   "l",    "status", "show",
                                          "describe",   "info", "logs", "monit",  "jlist",
                                          "prettylist", "env",  "id",   "report", "-v"};

// Mounts and swap.
constexpr std::string_view kMountReads[] = {"$", "-l", "--show-labels"};
constexpr std::string_view kMountChanges[] = {"-a",     "--all", "--bind",   "--rbind",
                                              "--move", "-o",    "--options"};
constexpr std::string_view kSwaponReads[] = {"$", "--show", "-s", "--summary"};
constexpr std::string_view kSwaponChanges[] = {"-a", "--all"};
constexpr std::string_view kLosetupReads[] = {"$",     "-l", "--list",      "-a",
                                              "--all", "-j", "--associated"};
constexpr std::string_view kLosetupChanges[] = {"-f", "--find",       "-d", "--detach",
                                                "-D", "--detach-all", "-c", "--set-capacity"};
constexpr std::string_view kCryptsetupReads[] = {"status",   "luksDump",   "isLuks",
                                                 "luksUUID", "tcryptDump", "benchmark"};
constexpr std::string_view kUdisksReads[] = {"status", "info", "dump", "monitor", "help"};

// Kernel settings and boot.
constexpr std::string_view kSysctlReads[] = {"-a", "--all", "*"};
constexpr std::string_view kSysctlChanges[] = {"-w", "--write", "-p", "--load", "--system"};
constexpr std::string_view kModprobeReads[] = {"-n", "-c", "--showconfig",   "--show-depends",
                                               "-D", "-R", "--resolve-alias"};
constexpr std::string_view kModprobeKept[] = {"*"};  // loading a module, as an earlier table has
constexpr std::string_view kModprobeChanges[] = {"-r", "--remove"};
constexpr std::string_view kDmesgReads[] = {"$"};
constexpr std::string_view kDmesgChanges[] = {
    "-c", "-C",           "--clear", "--read-clear",   "-D", "--console-off",
    "-E", "--console-on", "-n",      "--console-level"};
constexpr std::string_view kNoOperand[] = {"$"};
constexpr std::string_view kOutputChanges[] = {"-o", "--output"};
constexpr std::string_view kBcdeditReads[] = {"$", "/enum", "/v"};
constexpr std::string_view kEfibootChanges[] = {"-a", "-A", "-b", "-B", "-c", "-C", "-D",
                                                "-n", "-N", "-o", "-O", "-t", "-T", "-w"};
constexpr std::string_view kMokutilReads[] = {
    "--list-enrolled", "--list-new", "--list-delete", "--sb-state", "--test-key", "-l", "-N", "-D"};
constexpr std::string_view kListLetter[] = {"-l"};
constexpr std::string_view kAuditctlReads[] = {"-l", "-s"};
constexpr std::string_view kLdconfigReads[] = {"-p", "--print-cache"};
constexpr std::string_view kLocalectlReads[] = {"$",
                                                "status",
                                                "list-locales",
                                                "list-keymaps",
                                                "list-x11-keymap-models",
                                                "list-x11-keymap-layouts"};
constexpr std::string_view kAlternativesReads[] = {"--display", "--query", "--list",
                                                   "--get-selections"};
constexpr std::string_view kTrustReads[] = {"list", "dump"};

// Network and firewall.
constexpr std::string_view kIpReads[] = {"$",    "* $",   "* show", "* s",   "* sh",    "* list",
                                         "* ls", "* lst", "* l",    "* get", "monitor", "-V"};
constexpr std::string_view kNmcliReads[] = {"$",
                                            "general $",
                                            "g $",
                                            "general status",
                                            "g status",
                                            "general permissions",
                                            "general logging $",
                                            "general hostname $",
                                            "* show",
                                            "* s",
                                            "* status",
                                            "* st",
                                            "device $",
                                            "d $",
                                            "dev $",
                                            "connection $",
                                            "c $",
                                            "con $",
                                            "radio $",
                                            "r $",
                                            "networking $",
                                            "n $",
                                            "monitor",
                                            "device wifi list",
                                            "d wifi list",
                                            "dev wifi list",
                                            "device wifi $",
                                            "help",
                                            "-v"};
constexpr std::string_view kIwReads[] = {
    "dev $", "dev * info", "dev * link", "dev * station", "dev * scan", "dev * survey",
    "phy $", "phy * info", "list",       "reg get",       "event",      "help"};
constexpr std::string_view kIwconfigReads[] = {"$", "* $"};
constexpr std::string_view kObjectShowReads[] = {"* $",    "* show",  "* ls",
                                                 "* list", "monitor", "-V"};
constexpr std::string_view kBrctlReads[] = {"show", "showmacs", "showstp"};
constexpr std::string_view kListRules[] = {"-L", "--list", "-S", "--list-rules"};
constexpr std::string_view kNftReads[] = {"list", "describe", "monitor", "-c", "--check"};
constexpr std::string_view kUfwReads[] = {"status", "show", "app list", "app info", "version"};
constexpr std::string_view kFirewalldReads[] = {"--state",   "--list-*", "--get-*",
                                                "--query-*", "--info-*", "--check-config"};
constexpr std::string_view kNetplanReads[] = {"get", "info", "status", "help"};
constexpr std::string_view kResolvectlReads[] = {"$",
                                                 "status",
                                                 "query",
                                                 "statistics",
                                                 "monitor",
                                                 "show-cache",
                                                 "show-server-state",
                                                 "dns $",
                                                 "dns * $",
                                                 "domain $",
                                                 "domain * $",
                                                 "log-level $",
                                                 "llmnr $",
                                                 "mdns $",
                                                 "dnssec $",
                                                 "dnsovertls $"};
constexpr std::string_view kSystemdResolveReads[] = {"*", "--status", "--statistics"};
constexpr std::string_view kSystemdResolveChanges[] = {
    "--flush-caches", "--reset-statistics", "--reset-server-features",
    "--set-dns",      "--set-domain",       "--set-llmnr",
    "--set-mdns",     "--set-dnssec",       "--revert"};
constexpr std::string_view kTailscaleReads[] = {
    "status",     "ip",        "netcheck",       "ping",    "version",  "whois",
    "dns status", "bugreport", "exit-node list", "metrics", "licenses", "help"};
constexpr std::string_view kWgReads[] = {"$",      "show",   "showconf", "genkey",
                                         "pubkey", "genpsk", "help"};
constexpr std::string_view kWgQuickReads[] = {"strip"};
constexpr std::string_view kZerotierReads[] = {"info",  "listnetworks", "listpeers",
                                               "peers", "listmoons",    "-v"};
constexpr std::string_view kArpReads[] = {"$", "-a", "-n", "-e"};
constexpr std::string_view kArpChanges[] = {"-d", "--delete", "-s", "--set", "-f", "--file"};
constexpr std::string_view kHostnameChanges[] = {"-F", "--file", "-b", "--boot"};
constexpr std::string_view kHostnamectlReads[] = {
    "$", "status", "hostname $", "chassis $", "deployment $", "location $", "icon-name $"};
constexpr std::string_view kScutilReads[] = {"--get", "--dns", "--proxy", "-r", "--nwi"};
constexpr std::string_view kNetworksetupReads[] = {"-list*", "-get*", "-print*", "-version",
                                                   "-help"};
constexpr std::string_view kNetshReads[] = {"* show", "* * show", "show", "dump", "help"};
constexpr std::string_view kDhcpcdReads[] = {"-U", "--dumplease", "-T", "--test"};

// Time.
constexpr std::string_view kDateReads[] = {"$", "+*"};
constexpr std::string_view kDateChanges[] = {"-s", "--set"};
constexpr std::string_view kTimedatectlReads[] = {
    "$", "status", "show", "list-timezones", "timesync-status", "show-timesync"};
constexpr std::string_view kHwclockReads[] = {"$", "-r", "--show", "--get", "--test"};
constexpr std::string_view kHwclockChanges[] = {"-w",    "--systohc", "-s",       "--hctosys",
                                                "--set", "-a",        "--adjust", "--systz"};
constexpr std::string_view kQueryOnly[] = {"-q"};
constexpr std::string_view kChronycReads[] = {
    "tracking", "sources",   "sourcestats", "activity", "ntpdata",  "clients", "serverstats",
    "rtcdata",  "smoothing", "selectdata",  "authdata", "waitsync", "help"};
constexpr std::string_view kPrintOnly[] = {"-p"};

// Users and groups.
constexpr std::string_view kChshReads[] = {"-l", "--list-shells"};
constexpr std::string_view kChageReads[] = {"-l", "--list"};
constexpr std::string_view kVisudoReads[] = {"-c", "--check"};
constexpr std::string_view kDsclReads[] = {"-read",    "-list",   "-search",
                                           "-readall", "-readpl", "-help"};
constexpr std::string_view kNetReads[] = {"user $",    "users $", "localgroup $", "share $",
                                          "start $",   "view",    "config",       "statistics",
                                          "session $", "use $",   "accounts $",   "help"};

// Processes found by name or port.
constexpr std::string_view kFuserReads[] = {"*"};
constexpr std::string_view kFuserChanges[] = {"-k", "--kill"};
constexpr std::string_view kStartStopReads[] = {"-T", "--status"};

// Containers and clusters.
constexpr std::string_view kContainerValues[] = {
    "--host",         "--context",           "--log-level", "--config",   "--file",
    "--project-name", "--project-directory", "--profile",   "--env-file", "--root",
    "--url",          "--connection",        "--runroot",   "--format",   "--filter"};
constexpr std::string_view kContainerReads[] = {"$",
                                                "ps",
                                                "images",
                                                "image ls",
                                                "image list",
                                                "image inspect",
                                                "image history",
                                                "container ls",
                                                "container list",
                                                "container inspect",
                                                "container logs",
                                                "container top",
                                                "container stats",
                                                "container port",
                                                "container diff",
                                                "inspect",
                                                "logs",
                                                "top",
                                                "stats",
                                                "port",
                                                "diff",
                                                "version",
                                                "info",
                                                "events",
                                                "search",
                                                "history",
                                                "volume ls",
                                                "volume list",
                                                "volume inspect",
                                                "network ls",
                                                "network list",
                                                "network inspect",
                                                "system df",
                                                "system info",
                                                "system events",
                                                "context ls",
                                                "context list",
                                                "context show",
                                                "context inspect",
                                                "compose ps",
                                                "compose ls",
                                                "compose logs",
                                                "compose config",
                                                "compose images",
                                                "compose top",
                                                "compose version",
                                                "compose port",
                                                "buildx ls",
                                                "buildx inspect",
                                                "buildx du",
                                                "buildx version",
                                                "manifest inspect",
                                                "secret ls",
                                                "secret inspect",
                                                "node ls",
                                                "node inspect",
                                                "service ls",
                                                "service ps",
                                                "service inspect",
                                                "service logs",
                                                "stack ls",
                                                "stack ps",
                                                "stack services",
                                                "plugin ls",
                                                "plugin inspect",
                                                "config ls",
                                                "config inspect",
                                                "machine ls",
                                                "machine list",
                                                "machine inspect",
                                                "pod ps",
                                                "pod ls",
                                                "pod inspect",
                                                "pod logs",
                                                "pod top",
                                                "pod stats",
                                                "help"};
// A container run or exec is judged by what it runs and binds; builds and pulls are the
// project's own work; `compose up` as an earlier table has it.
constexpr std::string_view kContainerKept[] = {
    "run",         "container run", "exec",          "container exec", "build",
    "image build", "buildx build",  "builder build", "pull",           "image pull",
    "compose up",  "compose build", "compose pull",  "compose run",    "compose exec"};
constexpr std::string_view kComposeReads[] = {"$",   "ps",      "logs", "config", "images",
                                              "top", "version", "port", "ls",     "help"};
constexpr std::string_view kComposeKept[] = {"up", "build", "pull", "run", "exec"};
constexpr std::string_view kKubectlValues[] = {
    "--namespace",      "--context", "--kubeconfig", "--server",   "--cluster",  "--user",
    "--token",          "--as",      "--output",     "--selector", "--filename", "--container",
    "--field-selector", "--template"};
constexpr std::string_view kKubectlReads[] = {"$",
                                              "get",
                                              "describe",
                                              "logs",
                                              "top",
                                              "explain",
                                              "api-resources",
                                              "api-versions",
                                              "cluster-info",
                                              "version",
                                              "config view",
                                              "config get-contexts",
                                              "config current-context",
                                              "config get-clusters",
                                              "config get-users",
                                              "auth can-i",
                                              "auth whoami",
                                              "diff",
                                              "events",
                                              "wait",
                                              "rollout status",
                                              "rollout history",
                                              "completion",
                                              "plugin list",
                                              "kustomize",
                                              "port-forward",
                                              "proxy",
                                              "help"};
// apply as an earlier table has it; config writes its settings file, judged where that lies
// (home_state_check.cpp).
constexpr std::string_view kKubectlKept[] = {"apply", "exec", "config"};
constexpr std::string_view kKubectlChanges[] = {"--prune"};
constexpr std::string_view kHelmReads[] = {
    "$",        "list",        "ls",      "status",   "get",  "history", "show", "inspect",
    "search",   "repo list",   "repo ls", "template", "lint", "version", "env",  "dependency list",
    "dep list", "plugin list", "verify",  "help"};
constexpr std::string_view kClusterReads[] = {
    "status",         "profile list", "version",        "ip",           "logs",
    "get clusters",   "get nodes",    "get kubeconfig", "cluster list", "node list",
    "kubeconfig get", "service list", "addons list",    "docker-env",   "help"};
constexpr std::string_view kTerraformReads[] = {
    "$",         "plan",  "show",       "validate",   "output",         "version",
    "providers", "graph", "state list", "state show", "workspace list", "workspace show",
    "console",   "help",  "-help",      "-version"};
constexpr std::string_view kTerraformKept[] = {"init", "fmt", "get"};  // the project's folder
constexpr std::string_view kPulumiReads[] = {
    "preview",    "stack ls", "stack output",  "stack history", "stack export",
    "config get", "whoami",   "version",       "about",         "logs",
    "plugin ls",  "help",     "--preview-only"};
constexpr std::string_view kVagrantReads[] = {
    "$",       "status", "global-status", "ssh-config",  "box list",
    "version", "port",   "validate",      "plugin list", "help"};
constexpr std::string_view kVagrantKept[] = {"up"};  // as an earlier table has it
constexpr std::string_view kVirshReads[] = {
    "list",      "dominfo",   "domstate",  "dumpxml",    "net-list",      "net-info", "net-dumpxml",
    "pool-list", "pool-info", "vol-list",  "vol-info",   "capabilities",  "nodeinfo", "version",
    "help",      "sysinfo",   "domifaddr", "domblklist", "snapshot-list", "hostname", "uri"};
constexpr std::string_view kLxcReads[] = {"$",
                                          "list",
                                          "ls",
                                          "info",
                                          "config show",
                                          "image list",
                                          "image ls",
                                          "image info",
                                          "remote list",
                                          "version",
                                          "storage list",
                                          "network list",
                                          "profile list",
                                          "profile show",
                                          "operation list",
                                          "help"};
constexpr std::string_view kMultipassReads[] = {"list", "ls",       "info", "find",   "version",
                                                "get",  "networks", "help", "aliases"};
constexpr std::string_view kCrictlReads[] = {
    "ps",   "images", "img",    "pods", "inspect", "inspecti",    "inspectp",
    "logs", "stats",  "statsp", "info", "version", "imagefsinfo", "help"};
constexpr std::string_view kCtrReads[] = {"images ls",
                                          "images list",
                                          "image ls",
                                          "image list",
                                          "i ls",
                                          "containers ls",
                                          "containers list",
                                          "containers info",
                                          "container ls",
                                          "container info",
                                          "c ls",
                                          "c info",
                                          "tasks ls",
                                          "tasks list",
                                          "t ls",
                                          "snapshots ls",
                                          "snapshots list",
                                          "content ls",
                                          "namespaces ls",
                                          "namespaces list",
                                          "ns ls",
                                          "version",
                                          "info",
                                          "plugins ls",
                                          "plugins list",
                                          "plugin ls",
                                          "leases ls",
                                          "events",
                                          "help"};
constexpr std::string_view kNomadReads[] = {
    "status",         "job status",  "node status", "alloc status", "alloc logs", "version",
    "server members", "job inspect", "job history", "job plan",     "help"};
constexpr std::string_view kKubeadmReads[] = {"version", "config print", "token list",
                                              "certs check-expiration"};
constexpr std::string_view kEksctlReads[] = {"get", "version", "info", "help"};
constexpr std::string_view kLimaReads[] = {"status", "list", "ls", "version", "help"};
constexpr std::string_view kDockerMachineReads[] = {"ls",  "inspect", "status",  "url", "config",
                                                    "env", "ip",      "version", "help"};

// Platforms the project is deployed to, and the hosting of its repository.
constexpr std::string_view kGhValues[] = {"--repo", "--hostname"};
constexpr std::string_view kGhReads[] = {
    "status",       "pr view",       "pr list",        "pr diff",        "pr checks",
    "pr status",    "issue view",    "issue list",     "issue status",   "repo view",
    "repo list",    "release view",  "release list",   "run view",       "run list",
    "run watch",    "workflow view", "workflow list",  "search",         "browse",
    "auth status",  "auth token",    "gist view",      "gist list",      "label list",
    "cache list",   "secret list",   "variable list",  "ruleset list",   "ruleset view",
    "project list", "project view",  "extension list", "codespace list", "org list",
    "config get",   "config list",   "alias list",     "version",        "help",
    "completion"};
// Pull requests, issues and comments, clones and forks: the work of a change under review.
constexpr std::string_view kGhKept[] = {
    "pr create",   "pr comment",   "pr checkout",   "pr edit",      "pr review",
    "pr ready",    "issue create", "issue comment", "issue edit",   "repo clone",
    "repo fork",   "run rerun",    "run download",  "workflow run", "release download",
    "gist create", "auth login",   "auth setup-git"};
// An api call that sends (a method, fields, a body) changes what it is sent to.
constexpr std::string_view kGhApiChanges[] = {"-X",      "--method",    "-f",     "-F",
                                              "--field", "--raw-field", "--input"};
constexpr std::string_view kHerokuReads[] = {
    "apps",       "apps:info",  "info",    "logs",   "ps",          "releases", "releases:info",
    "config",     "config:get", "status",  "whoami", "auth:whoami", "addons",   "addons:info",
    "domains",    "regions",    "stack",   "access", "features",    "pg:info",  "pg:ps",
    "redis:info", "help",       "version", "local",  "local:*"};
constexpr std::string_view kFlyReads[] = {
    "status",      "logs",         "apps list",    "info",           "releases",
    "version",     "help",         "auth whoami",  "regions list",   "scale show",
    "config show", "secrets list", "machine list", "machine status", "machines list",
    "ips list",    "volumes list", "doctor",       "platform",       "orgs list",
    "dashboard",   "checks list",  "image show"};
constexpr std::string_view kVercelReads[] = {
    "ls",         "list",        "inspect",    "logs",   "whoami",   "env ls",   "env pull",
    "domains ls", "projects ls", "project ls", "dns ls", "certs ls", "teams ls", "help",
    "--version",  "-v",          "dev",        "build",  "pull",     "link",     "login"};
constexpr std::string_view kNetlifyReads[] = {
    "status", "sites:list", "env:list", "env:get",   "logs",           "logs:*",
    "open",   "open:*",     "help",     "--version", "watch",          "dev",
    "build",  "serve",      "link",     "login",     "functions:list", "functions:serve"};
constexpr std::string_view kDoctlReads[] = {
    "version", "account",  "balance", "invoice", "auth list",  "* list",   "* get",
    "* ls",    "* * list", "* * get", "* * ls",  "* * * list", "* * * get"};

// Configuration management, which changes the machines it is pointed at.
constexpr std::string_view kPlaybookReads[] = {"--check",      "-C",           "--syntax-check",
                                               "--list-hosts", "--list-tasks", "--list-tags"};
constexpr std::string_view kAnsibleReads[] = {"--list-hosts", "*"};
constexpr std::string_view kAnsibleChanges[] = {"-m", "--module-name", "-a", "--args"};
constexpr std::string_view kSaltReads[] = {"* test.ping",     "* test.version", "* grains.items",
                                           "* grains.get",    "* pillar.items", "* pillar.get",
                                           "* state.show_sls"};

// The desktop and the hardware: settings, displays, sound, radios, power.
constexpr std::string_view kGsettingsReads[] = {
    "get",       "list-schemas",  "list-relocatable-schemas",
    "list-keys", "list-children", "list-recursively",
    "range",     "describe",      "writable",
    "monitor",   "help"};
constexpr std::string_view kDconfReads[] = {"read", "list", "dump", "watch", "help"};
constexpr std::string_view kDefaultsReads[] = {"read", "read-type", "domains", "find", "help"};
constexpr std::string_view kXdgMimeReads[] = {"query"};
constexpr std::string_view kXdgSettingsReads[] = {"get", "check", "--list"};
constexpr std::string_view kRfkillReads[] = {"$", "list", "event", "-J", "--json"};
constexpr std::string_view kEthtoolReads[] = {
    "* $", "-i", "-S", "-k", "-a",       "-c",       "-g",           "-l",           "-d",
    "-e",  "-P", "-T", "-m", "--show-*", "--driver", "--statistics", "--module-info"};
constexpr std::string_view kEthtoolChanges[] = {
    "-s",         "-K",          "-A",         "-C",         "-G",
    "-L",         "-E",          "-f",         "-r",         "-p",
    "-W",         "-U",          "-N",         "-X",         "--change",
    "--features", "--offload",   "--pause",    "--coalesce", "--set-*",
    "--flash",    "--negotiate", "--identify", "--reset",    "--change-eeprom"};
constexpr std::string_view kSetxkbmapReads[] = {"-query", "-print", "-help", "-version"};
constexpr std::string_view kXrandrReads[] = {
    "$",         "-q",       "--query", "--listmonitors", "--listactivemonitors", "--listproviders",
    "--current", "--version"};
constexpr std::string_view kPactlReads[] = {"list", "info", "stat", "get-*", "subscribe", "help"};
constexpr std::string_view kAmixerReads[] = {
    "$", "scontrols", "scontents", "controls", "contents", "get", "sget", "cget", "info"};
constexpr std::string_view kCpupowerReads[] = {"frequency-info", "idle-info", "info", "monitor",
                                               "help"};
constexpr std::string_view kNvidiaSmiChanges[] = {
    "-pm",  "--persistence-mode",    "-pl",  "--power-limit",
    "-ac",  "--applications-clocks", "-rac", "--reset-applications-clocks",
    "-r",   "--gpu-reset",           "-c",   "--compute-mode",
    "-e",   "--ecc-config",          "-lgc", "--lock-gpu-clocks",
    "-rgc", "--reset-gpu-clocks",    "-lmc", "--lock-memory-clocks",
    "-rmc", "--reset-memory-clocks", "-mig", "--multi-instance-gpu",
    "-am",  "--accounting-mode",     "-caa", "--clear-accounted-apps",
    "-p",   "--reset-ecc-errors"};
constexpr std::string_view kPowerProfilesReads[] = {"$", "get", "list", "version"};
constexpr std::string_view kBrightnessctlReads[] = {"$", "i",   "info", "g",     "get",
                                                    "m", "max", "-l",   "--list"};
constexpr std::string_view kPmsetReads[] = {"-g"};
constexpr std::string_view kTmutilReads[] = {
    "listbackups", "status", "destinationinfo", "latestbackup",      "machinedirectory",
    "version",     "help",   "compare",         "listlocalsnapshots"};
constexpr std::string_view kSecurityStatusReads[] = {"status", "--status", "--assess", "-a"};
constexpr std::string_view kSystemsetupReads[] = {"-get*", "-help", "-printCommands"};
constexpr std::string_view kWslReads[] = {"-l", "--list", "--status", "--version", "-v"};
constexpr std::string_view kVboxReads[] = {
    "list", "showvminfo",    "showmediuminfo",          "showhdinfo",       "--version", "-v",
    "help", "metrics query", "guestproperty enumerate", "guestproperty get"};

// Packages and tool-chains outside the project; the installs are kept (see SystemProgram).
constexpr std::string_view kAptValues[] = {"--option", "--config-file", "--target-release",
                                           "--host-architecture"};
constexpr std::string_view kAptReads[] = {
    "list",     "search", "show",  "showsrc", "policy", "depends", "rdepends", "changelog",
    "download", "source", "check", "moo",     "help",   "-s",      "--recon"};
constexpr std::string_view kAptKept[] = {"install", "reinstall", "update", "upgrade", "build-dep"};
constexpr std::string_view kAptMarkReads[] = {"showmanual",  "showauto",   "showhold", "list",
                                              "showinstall", "showremove", "showpurge"};
constexpr std::string_view kAptKeyReads[] = {"list", "finger", "fingerprint", "export",
                                             "exportall"};
constexpr std::string_view kDpkgValues[] = {"--root", "--admindir", "--instdir"};
constexpr std::string_view kDpkgReads[] = {"-l",
                                           "--list",
                                           "-L",
                                           "--listfiles",
                                           "-s",
                                           "--status",
                                           "-S",
                                           "--search",
                                           "-p",
                                           "--print-avail",
                                           "-c",
                                           "--contents",
                                           "-I",
                                           "--info",
                                           "--get-selections",
                                           "--print-architecture",
                                           "--print-foreign-architectures",
                                           "--compare-versions",
                                           "--audit",
                                           "-C",
                                           "-V",
                                           "--verify",
                                           "-f",
                                           "--field"};
constexpr std::string_view kDpkgKept[] = {"-i", "--install", "--unpack"};
constexpr std::string_view kSnapReads[] = {
    "list",   "info",     "find",    "search",      "version",    "changes",
    "tasks",  "services", "logs",    "connections", "interfaces", "known",
    "whoami", "help",     "aliases", "model",       "warnings"};
constexpr std::string_view kSnapKept[] = {"install", "refresh"};
constexpr std::string_view kFlatpakReads[] = {"list",        "info",        "search", "remotes",
                                              "remote-ls",   "history",     "ps",     "documents",
                                              "permissions", "remote-info", "help"};
constexpr std::string_view kFlatpakKept[] = {"install", "update", "upgrade"};
constexpr std::string_view kDnfReads[] = {
    "list",    "info",         "search",  "provides", "whatprovides", "repolist",  "repoquery",
    "history", "check-update", "deplist", "repoinfo", "help",         "--assumeno"};
constexpr std::string_view kDnfKept[] = {"install",   "update",       "upgrade",
                                         "makecache", "groupinstall", "group install",
                                         "reinstall", "localinstall"};
constexpr std::string_view kZypperReads[] = {"search",  "se",       "info", "if",    "list-updates",
                                             "lu",      "packages", "pa",   "repos", "lr",
                                             "patches", "products", "-D"};
constexpr std::string_view kZypperKept[] = {"install", "in", "update", "up", "refresh", "ref"};
constexpr std::string_view kPacmanReads[] = {"-Q",      "-F",      "-T",      "-p",
                                             "--print", "--query", "--files", "--deptest"};
constexpr std::string_view kPacmanKept[] = {"-S", "-U", "--sync", "--upgrade"};
constexpr std::string_view kApkReads[] = {"info",    "search", "list",  "policy", "stats",
                                          "version", "dot",    "audit", "-s"};
constexpr std::string_view kApkKept[] = {"add", "update", "upgrade", "fix"};
constexpr std::string_view kBrewReads[] = {
    "$",       "list",     "ls",       "info",   "search",        "desc",     "deps",
    "uses",    "leaves",   "outdated", "config", "doctor",        "commands", "log",
    "options", "tap-info", "shellenv", "home",   "services list", "--prefix", "--cellar",
    "--cache", "--repo",   "-n",       "help"};
constexpr std::string_view kBrewKept[] = {"install", "upgrade", "update", "reinstall", "fetch"};
constexpr std::string_view kPortReads[] = {"installed", "list",     "search", "info",    "deps",
                                           "contents",  "outdated", "echo",   "version", "-y"};
constexpr std::string_view kPortKept[] = {"install", "upgrade", "selfupdate", "sync"};
constexpr std::string_view kNixEnvReads[] = {"-q", "--query"};
constexpr std::string_view kNixEnvKept[] = {"-i", "--install", "-u", "--upgrade"};
constexpr std::string_view kNixReads[] = {
    "search",    "show-config", "flake show", "flake metadata", "flake check", "eval",
    "path-info", "why-depends", "log",        "help",           "store ls",    "store cat",
    "hash"};
constexpr std::string_view kNixKept[] = {"build",        "develop",         "shell",
                                         "run",          "profile install", "profile upgrade",
                                         "flake update", "flake lock"};
constexpr std::string_view kNixChannelReads[] = {"--list"};
constexpr std::string_view kNixStoreReads[] = {"-q",     "--query", "--verify",
                                               "--dump", "-l",      "--read-log"};
constexpr std::string_view kChocoReads[] = {"list", "search", "info", "outdated", "find"};
constexpr std::string_view kInstallUpgrade[] = {"install", "upgrade"};
constexpr std::string_view kWingetReads[] = {"list", "search", "show", "source list", "find"};
constexpr std::string_view kScoopReads[] = {"list",   "search", "info", "status",  "which",
                                            "prefix", "cat",    "home", "checkup", "help"};
constexpr std::string_view kScoopKept[] = {"install", "update"};
constexpr std::string_view kRpmReads[] = {"-q", "--query", "-V",       "--verify",   "--test",
                                          "-E", "--eval",  "--showrc", "--checksig", "-K"};
constexpr std::string_view kRpmKept[] = {"-i", "--install", "-U", "--upgrade", "-F", "--freshen"};
constexpr std::string_view kPkgReads[] = {"info",  "search", "query", "audit", "version",
                                          "which", "stats",  "list",  "-n"};
constexpr std::string_view kInstallUpdateUpgrade[] = {"install", "update", "upgrade"};
constexpr std::string_view kEmergeReads[] = {"-s", "--search", "-S", "--searchdesc", "--info"};
constexpr std::string_view kEmergeDryRuns[] = {"-p"};
constexpr std::string_view kEmergeChanges[] = {"-C",         "--unmerge", "-c",
                                               "--depclean", "--prune",   "-P"};
constexpr std::string_view kEopkgReads[] = {
    "list-installed", "li", "list-available", "la",  "info", "search", "sr",
    "history",        "hs", "check",          "help"};
constexpr std::string_view kEopkgKept[] = {"install", "it", "upgrade", "up", "update-repo", "ur"};
constexpr std::string_view kOpkgReads[] = {"list",  "list-installed", "list-upgradable",
                                           "info",  "search",         "status",
                                           "files", "depends",        "whatdepends"};
constexpr std::string_view kMasReads[] = {"list",    "outdated", "search", "info",
                                          "account", "version",  "help"};
constexpr std::string_view kSoftwareupdateReads[] = {"-l", "--list", "--history"};
constexpr std::string_view kSoftwareupdateKept[] = {"-i", "--install"};
constexpr std::string_view kGuixReads[] = {
    "search", "show", "describe", "package --list-installed", "package -I", "help"};
constexpr std::string_view kGuixKept[] = {"install", "pull", "shell", "build"};
constexpr std::string_view kPipReads[] = {
    "list",        "freeze",     "show",         "check",      "search",     "download",
    "index",       "inspect",    "debug",        "hash",       "help",       "wheel",
    "config list", "config get", "config debug", "cache list", "cache info", "cache dir"};
constexpr std::string_view kInstall[] = {"install"};
constexpr std::string_view kPipxReads[] = {"list", "environment", "help"};
constexpr std::string_view kPipxKept[] = {"install", "upgrade", "upgrade-all", "inject", "run"};
constexpr std::string_view kUvReads[] = {"pip list",    "pip freeze", "pip show",  "pip check",
                                         "pip tree",    "tool list",  "tool dir",  "python list",
                                         "python find", "python dir", "cache dir", "self version"};
constexpr std::string_view kUvKept[] = {"pip install",    "pip sync",     "pip compile",
                                        "tool install",   "tool upgrade", "tool run",
                                        "python install", "python pin"};
constexpr std::string_view kNpmValues[] = {"--location", "--prefix", "--workspace"};
constexpr std::string_view kNpmReads[] = {
    "ls",      "list",   "ll",   "la",         "outdated",    "view",  "info",
    "root",    "prefix", "bin",  "config get", "config list", "get",   "doctor",
    "explain", "why",    "help", "search",     "fund",        "query", "audit"};
constexpr std::string_view kNpmKept[] = {"install", "i",    "add", "update", "up",
                                         "upgrade", "link", "ln",  "exec",   "x"};
// The user's settings of npm and poetry, kept for every project; the project's own are kept.
constexpr std::string_view kUserConfigReads[] = {"config get",    "config list", "config ls",
                                                 "config --list", "config $",    "config * $"};
constexpr std::string_view kUserConfigKept[] = {"config * --location=project", "config --local",
                                                "config * --local"};
constexpr std::string_view kYarnReads[] = {"global list", "global bin", "global dir"};
constexpr std::string_view kYarnKept[] = {"global add", "global upgrade"};
constexpr std::string_view kGemReads[] = {
    "list",        "search", "info", "query",    "spec",      "contents",       "dependency",
    "environment", "which",  "help", "outdated", "sources $", "sources --list", "-d"};
constexpr std::string_view kInstallUpdate[] = {"install", "update"};
constexpr std::string_view kCargoReads[] = {"--list"};
constexpr std::string_view kGoKept[] = {"clean", "install"};
constexpr std::string_view kGoChanges[] = {"-modcache", "-cache", "-testcache", "-fuzzcache"};
constexpr std::string_view kRustupReads[] = {
    "show", "which", "toolchain list", "target list",   "component list", "check",
    "doc",  "help",  "completions",    "override list", "default $"};
constexpr std::string_view kRustupKept[] = {
    "toolchain install", "toolchain add", "target add",   "component add", "update",
    "install",           "run",           "override set", "toolchain link"};
constexpr std::string_view kNvmReads[] = {
    "$",       "ls",      "list",           "ls-remote", "current", "which",
    "version", "alias $", "version-remote", "cache dir", "help"};
constexpr std::string_view kNvmKept[] = {"install", "use", "exec", "run", "deactivate"};
constexpr std::string_view kVersionManagerReads[] = {
    "$",      "versions", "version",        "which",      "whence", "root",
    "prefix", "commands", "install --list", "install -l", "help",   "completions"};
constexpr std::string_view kVersionManagerKept[] = {"install", "local", "shell", "exec", "rehash"};
constexpr std::string_view kAsdfReads[] = {"list", "current", "where", "which", "plugin list",
                                           "info", "version", "help",  "latest"};
constexpr std::string_view kAsdfKept[] = {"install", "local", "set", "exec", "reshim"};
constexpr std::string_view kSdkReads[] = {"list", "ls",   "current", "c",  "version",
                                          "v",    "help", "h",       "env"};
constexpr std::string_view kSdkKept[] = {"install", "i", "use", "u"};
constexpr std::string_view kCondaReads[] = {"list",         "info",       "search",
                                            "env list",     "env export", "config --show",
                                            "config --get", "help",       "-d"};
constexpr std::string_view kCondaKept[] = {"install", "create",     "update",
                                           "upgrade", "activate",   "deactivate",
                                           "run",     "env create", "env update"};
constexpr std::string_view kDotnetReads[] = {"tool list", "tool search", "workload list",
                                             "workload search"};
constexpr std::string_view kDotnetKept[] = {
    "tool install",     "tool update",     "tool restore",    "tool run",
    "workload install", "workload update", "workload restore"};

// Database servers and the clients the SQL check does not read.
constexpr std::string_view kEtcdReads[] = {
    "get", "member list", "endpoint health", "endpoint status", "version", "help"};
constexpr std::string_view kConsulReads[] = {"members",
                                             "info",
                                             "version",
                                             "kv get",
                                             "catalog services",
                                             "catalog nodes",
                                             "catalog datacenters",
                                             "monitor",
                                             "help"};
constexpr std::string_view kInfluxReads[] = {"ping",     "version",     "bucket list",
                                             "org list", "config list", "help"};
constexpr std::string_view kCockroachReads[] = {"version", "node status", "node ls", "help"};
constexpr std::string_view kStatusOnly[] = {"status"};
constexpr std::string_view kPgCtlclusterReads[] = {"* * status"};

// Disks and volumes.
constexpr std::string_view kLvmReads[] = {"pvs",       "vgs",       "lvs",    "pvdisplay",
                                          "vgdisplay", "lvdisplay", "pvscan", "vgscan",
                                          "lvscan",    "version",   "help",   "lvmdiskscan"};
constexpr std::string_view kMdadmReads[] = {"--detail", "-D", "--examine",        "-E",
                                            "--query",  "-Q", "--detail-platform"};
constexpr std::string_view kZpoolReads[] = {"list",    "status", "iostat",  "get",
                                            "history", "events", "version", "help"};
constexpr std::string_view kZfsReads[] = {
    "list", "get", "holds", "diff", "userspace", "groupspace", "projectspace", "version", "help"};
constexpr std::string_view kBtrfsReads[] = {"filesystem show",  "fi show",
                                            "filesystem df",    "fi df",
                                            "filesystem usage", "fi usage",
                                            "subvolume list",   "subvol list",
                                            "su list",          "subvolume show",
                                            "subvol show",      "device stats",
                                            "dev stats",        "device usage",
                                            "scrub status",     "balance status",
                                            "qgroup show",      "property get",
                                            "prop get",         "inspect-internal",
                                            "version",          "help"};
constexpr std::string_view kSmartctlReads[] = {
    "-a",     "-i",       "-H",           "-A",
    "-x",     "-l",       "-c",           "--all",
    "--info", "--health", "--attributes", "--xall",
    "--log",  "--scan",   "--scan-open",  "--capabilities"};
constexpr std::string_view kSmartctlChanges[] = {"-s", "--smart",       "-t",   "--test",
                                                 "-o", "--offlineauto", "-S",   "--saveauto",
                                                 "-X", "--abort",       "--set"};
constexpr std::string_view kNvmeReads[] = {"list",      "id-ctrl",     "id-ns",       "smart-log",
                                           "error-log", "fw-log",      "list-subsys", "list-ns",
                                           "show-regs", "get-feature", "version",     "help"};
constexpr std::string_view kFsckReads[] = {"-n", "-N"};
constexpr std::string_view kResize2fsReads[] = {"-P"};
constexpr std::string_view kDiskutilReads[] = {"list",     "info",    "apfs list",
                                               "activity", "cs list", "listFilesystems"};
constexpr std::string_view kGrowpartReads[] = {"-N", "--dry-run"};
constexpr std::string_view kDmsetupReads[] = {"ls",   "info",    "status",  "table",
                                              "deps", "version", "targets", "help"};
constexpr std::string_view kMultipathReads[] = {"-l", "-ll"};
constexpr std::string_view kBlockdevReads[] = {"--get*", "--report"};

// Schedulers.
constexpr std::string_view kAtReads[] = {"-l", "-c", "-V"};
constexpr std::string_view kCrontabReads[] = {"-l", "--list"};
constexpr std::string_view kSchtasksReads[] = {"/query", "/QUERY", "/Query"};

// Logs and keys.
constexpr std::string_view kJournalValues[] = {"--vacuum-size", "--vacuum-time", "--vacuum-files",
                                               "--unit",        "--since",       "--until",
                                               "--directory",   "--file"};
constexpr std::string_view kJournalFlags[] = {
    "--rotate", "--flush",   "--sync",           "--disk-usage",          "--verify",
    "--follow", "--reverse", "--relinquish-var", "--smart-relinquish-var"};
constexpr std::string_view kJournalChanges[] = {
    "--vacuum-size", "--vacuum-time",   "--vacuum-files",   "--rotate",
    "--flush",       "--sync",          "--relinquish-var", "--smart-relinquish-var",
    "--setup-keys",  "--update-catalog"};
constexpr std::string_view kLogrotateReads[] = {"-d", "--debug"};
constexpr std::string_view kSshAddReads[] = {"-l", "-L", "-T"};
constexpr std::string_view kSshAddChanges[] = {"-d", "-D"};
constexpr std::string_view kSecretToolReads[] = {"lookup", "search"};
constexpr std::string_view kKeyctlReads[] = {"show",  "list", "rlist", "describe", "rdescribe",
                                             "print", "read", "pipe",  "timeout $"};
constexpr std::string_view kSemanageReads[] = {"-l", "--list", "-E", "--extract"};

constexpr auto kSystemPrograms = std::to_array<SystemProgram>({
    // Services.
    {.names = "service", .reads = kServiceReads},
    {.names = "rc-service", .reads = kRcServiceReads},
    {.names = "rc-update", .reads = kRcUpdateReads},
    {.names = "launchctl", .reads = kLaunchctlReads},
    {.names = "sv", .reads = kSvReads},
    {.names = "supervisorctl", .syntax = {.value_letters = "cus"}, .reads = kSupervisorReads},
    {.names = "initctl", .reads = kInitctlReads},
    {.names = "chkconfig", .reads = kChkconfigReads},
    {.names = "update-rc.d"},
    {.names = "systemd-analyze", .reads = kAnalyzeReads},
    {.names = "loginctl", .reads = kLoginctlReads},
    {.names = "busctl", .reads = kBusctlReads},
    {.names = "pm2 forever", .reads = kPm2Reads},

    // Mounts and swap.
    {.names = "mount", .reads = kMountReads, .changes = kMountChanges},
    {.names = "umount fusermount fusermount3 sshfs swapoff"},
    {.names = "swapon", .reads = kSwaponReads, .changes = kSwaponChanges},
    {.names = "losetup", .reads = kLosetupReads, .changes = kLosetupChanges},
    {.names = "cryptsetup", .reads = kCryptsetupReads},
    {.names = "udisksctl", .reads = kUdisksReads},

    // Kernel settings and boot.
    {.names = "sysctl", .reads = kSysctlReads, .changes = kSysctlChanges},
    {.names = "modprobe",
     .reads = kModprobeReads,
     .kept = kModprobeKept,
     .changes = kModprobeChanges,
     .dry_runs = kDryRunN},
    {.names = "insmod rmmod kexec grub-install update-grub setenforce aa-enforce aa-complain "
              "aa-disable update-initramfs dracut mkinitcpio locale-gen update-locale "
              "update-ca-certificates"},
    {.names = "depmod", .reads = kDryRunN},
    {.names = "dmesg",
     .syntax = {.value_letters = "fFlns"},
     .reads = kDmesgReads,
     .changes = kDmesgChanges},
    {.names = "grub-mkconfig grub2-mkconfig", .reads = kNoOperand, .changes = kOutputChanges},
    {.names = "efibootmgr", .reads = kNoOperand, .changes = kEfibootChanges},
    {.names = "bcdedit", .reads = kBcdeditReads},
    {.names = "mokutil", .reads = kMokutilReads},
    {.names = "tune2fs", .reads = kListLetter},
    {.names = "auditctl", .reads = kAuditctlReads},
    {.names = "ldconfig", .reads = kLdconfigReads},
    {.names = "localectl", .reads = kLocalectlReads},
    {.names = "update-alternatives alternatives", .reads = kAlternativesReads},
    {.names = "trust", .reads = kTrustReads},

    // Network and firewall.
    {.names = "ip", .syntax = {.value_letters = "nbf"}, .reads = kIpReads},
    {.names = "nmcli", .syntax = {.value_letters = "fgmcew"}, .reads = kNmcliReads},
    {.names = "iw", .reads = kIwReads},
    {.names = "iwconfig", .reads = kIwconfigReads},
    {.names = "tc bridge", .reads = kObjectShowReads},
    {.names = "brctl", .reads = kBrctlReads},
    {.names = "ip6tables ebtables arptables", .reads = kListRules},
    {.names = "iptables-restore ip6tables-restore ifup ifdown dhclient openvpn"},
    {.names = "nft", .reads = kNftReads},
    {.names = "ufw", .reads = kUfwReads},
    {.names = "firewall-cmd", .reads = kFirewalldReads},
    {.names = "netplan", .reads = kNetplanReads},
    {.names = "resolvectl", .reads = kResolvectlReads},
    {.names = "systemd-resolve", .reads = kSystemdResolveReads, .changes = kSystemdResolveChanges},
    {.names = "tailscale", .reads = kTailscaleReads},
    {.names = "wg", .reads = kWgReads},
    {.names = "wg-quick", .reads = kWgQuickReads},
    {.names = "zerotier-cli", .reads = kZerotierReads},
    {.names = "arp", .reads = kArpReads, .changes = kArpChanges},
    {.names = "hostname", .reads = kNoOperand, .changes = kHostnameChanges},
    {.names = "hostnamectl", .reads = kHostnamectlReads},
    {.names = "scutil", .reads = kScutilReads},
    {.names = "networksetup", .reads = kNetworksetupReads},
    {.names = "netsh", .reads = kNetshReads},
    {.names = "dhcpcd", .reads = kDhcpcdReads},

    // Time.
    {.names = "date",
     .syntax = {.value_letters = "dfrI"},
     .reads = kDateReads,
     .changes = kDateChanges},
    {.names = "timedatectl", .reads = kTimedatectlReads},
    {.names = "hwclock", .reads = kHwclockReads, .changes = kHwclockChanges},
    {.names = "ntpdate", .reads = kQueryOnly},
    {.names = "chronyc", .reads = kChronycReads},
    {.names = "rdate", .reads = kPrintOnly},

    // Users and groups.
    {.names = "useradd adduser usermod groupadd addgroup groupmod gpasswd chpasswd newusers "
              "vipw vigr chfn pwconv pwunconv grpconv grpunconv sysadminctl smbpasswd deluser "
              "delgroup"},
    {.names = "chsh", .reads = kChshReads},
    {.names = "chage", .reads = kChageReads},
    {.names = "visudo", .reads = kVisudoReads},
    {.names = "dscl", .reads = kDsclReads},
    {.names = "net", .reads = kNetReads},

    // Processes found by name or port.
    {.names = "fuser", .reads = kFuserReads, .changes = kFuserChanges},
    {.names = "kill-port killport fkill skill snice renice xkill killall5"},
    {.names = "start-stop-daemon", .reads = kStartStopReads},

    // Containers and clusters.
    {.names = "docker podman nerdctl",
     .syntax = {.value_letters = "Hclfp", .value_names = kContainerValues},
     .reads = kContainerReads,
     .kept = kContainerKept},
    {.names = "docker-compose podman-compose",
     .syntax = {.value_letters = "fp", .value_names = kContainerValues},
     .reads = kComposeReads,
     .kept = kComposeKept},
    {.names = "kubectl oc kubecolor",
     .syntax = {.value_letters = "nslfco", .value_names = kKubectlValues},
     .reads = kKubectlReads,
     .kept = kKubectlKept,
     .changes = kKubectlChanges},
    {.names = "helm", .syntax = {.value_letters = "n"}, .reads = kHelmReads},
    {.names = "minikube kind k3d", .reads = kClusterReads},
    {.names = "terraform tofu", .reads = kTerraformReads, .kept = kTerraformKept},
    {.names = "pulumi", .reads = kPulumiReads},
    {.names = "vagrant", .reads = kVagrantReads, .kept = kVagrantKept},
    {.names = "virsh", .reads = kVirshReads},
    {.names = "lxc incus", .reads = kLxcReads},
    {.names = "multipass", .reads = kMultipassReads},
    {.names = "crictl", .reads = kCrictlReads},
    {.names = "ctr", .syntax = {.value_letters = "na"}, .reads = kCtrReads},
    {.names = "nomad", .reads = kNomadReads},
    {.names = "k9s", .reads = kVersionReads},
    {.names = "kubeadm", .reads = kKubeadmReads},
    {.names = "eksctl", .reads = kEksctlReads},
    {.names = "colima limactl", .reads = kLimaReads},
    {.names = "docker-machine", .reads = kDockerMachineReads},
    {.names = "vboxmanage", .reads = kVboxReads},
    {.names = "wsl", .reads = kWslReads},

    // Platforms the project is deployed to, and the hosting of its repository.
    {.names = "gh", .scope = "api", .reads = kEverything, .changes = kGhApiChanges},
    {.names = "gh",
     .syntax = {.value_letters = "R", .value_names = kGhValues},
     .reads = kGhReads,
     .kept = kGhKept},
    {.names = "heroku", .reads = kHerokuReads},
    {.names = "fly flyctl", .reads = kFlyReads},
    {.names = "vercel", .reads = kVercelReads},
    {.names = "netlify", .reads = kNetlifyReads},
    {.names = "doctl", .reads = kDoctlReads},

    // Configuration management, which changes the machines it is pointed at.
    {.names = "ansible-playbook", .syntax = {.value_letters = "iulkeft"}, .reads = kPlaybookReads},
    {.names = "ansible",
     .syntax = {.value_letters = "iulkefBPt"},
     .reads = kAnsibleReads,
     .changes = kAnsibleChanges},
    {.names = "salt salt-call", .syntax = {.value_letters = "ctL"}, .reads = kSaltReads},
    {.names = "puppet chef-client chef-solo"},

    // The desktop and the hardware: settings, displays, sound, radios, power.
    {.names = "gsettings", .reads = kGsettingsReads},
    {.names = "dconf", .reads = kDconfReads},
    {.names = "defaults", .reads = kDefaultsReads},
    {.names = "xdg-mime", .reads = kXdgMimeReads},
    {.names = "xdg-settings", .reads = kXdgSettingsReads},
    {.names = "rfkill", .reads = kRfkillReads},
    {.names = "ethtool", .reads = kEthtoolReads, .changes = kEthtoolChanges},
    {.names = "setxkbmap", .reads = kSetxkbmapReads},
    {.names = "xrandr", .reads = kXrandrReads},
    {.names = "pactl", .reads = kPactlReads},
    {.names = "amixer", .reads = kAmixerReads},
    {.names = "cpupower", .reads = kCpupowerReads},
    {.names = "nvidia-smi", .reads = kEverything, .changes = kNvidiaSmiChanges},
    {.names = "powerprofilesctl", .reads = kPowerProfilesReads},
    {.names = "brightnessctl", .reads = kBrightnessctlReads},
    {.names = "pmset", .reads = kPmsetReads},
    {.names = "tmutil", .reads = kTmutilReads},
    {.names = "spctl csrutil", .reads = kSecurityStatusReads},
    {.names = "systemsetup", .reads = kSystemsetupReads},

    // Packages and tool-chains outside the project.
    {.names = "apt apt-get aptitude",
     .syntax = {.value_letters = "octa", .value_names = kAptValues},
     .reads = kAptReads,
     .kept = kAptKept},
    {.names = "apt-mark", .reads = kAptMarkReads},
    {.names = "apt-key", .reads = kAptKeyReads},
    {.names = "add-apt-repository dpkg-reconfigure"},
    {.names = "dpkg",
     .syntax = {.value_names = kDpkgValues},
     .reads = kDpkgReads,
     .kept = kDpkgKept},
    {.names = "snap", .reads = kSnapReads, .kept = kSnapKept},
    {.names = "flatpak", .reads = kFlatpakReads, .kept = kFlatpakKept},
    {.names = "yum dnf microdnf tdnf", .reads = kDnfReads, .kept = kDnfKept},
    {.names = "zypper", .reads = kZypperReads, .kept = kZypperKept},
    {.names = "pacman yay paru", .reads = kPacmanReads, .kept = kPacmanKept},
    {.names = "apk", .reads = kApkReads, .kept = kApkKept},
    {.names = "brew", .reads = kBrewReads, .kept = kBrewKept},
    {.names = "port", .reads = kPortReads, .kept = kPortKept},
    {.names = "nix-env", .reads = kNixEnvReads, .kept = kNixEnvKept},
    {.names = "nix", .reads = kNixReads, .kept = kNixKept},
    {.names = "nix-collect-garbage"},
    {.names = "nix-channel", .reads = kNixChannelReads},
    {.names = "nix-store", .reads = kNixStoreReads},
    {.names = "choco", .reads = kChocoReads, .kept = kInstallUpgrade},
    {.names = "winget", .reads = kWingetReads, .kept = kInstallUpgrade},
    {.names = "scoop", .reads = kScoopReads, .kept = kScoopKept},
    {.names = "rpm", .reads = kRpmReads, .kept = kRpmKept},
    {.names = "pkg", .reads = kPkgReads, .kept = kInstallUpdateUpgrade},
    {.names = "emerge",
     .reads = kEmergeReads,
     .kept = kEverything,
     .changes = kEmergeChanges,
     .dry_runs = kEmergeDryRuns},
    {.names = "xbps-install", .reads = kDryRunN, .kept = kEverything},
    {.names = "xbps-remove", .reads = kDryRunN},
    {.names = "eopkg", .reads = kEopkgReads, .kept = kEopkgKept},
    {.names = "opkg", .reads = kOpkgReads, .kept = kInstallUpdateUpgrade},
    {.names = "mas", .reads = kMasReads, .kept = kInstallUpgrade},
    {.names = "softwareupdate", .reads = kSoftwareupdateReads, .kept = kSoftwareupdateKept},
    {.names = "guix", .reads = kGuixReads, .kept = kGuixKept},
    {.names = "pip", .reads = kPipReads, .kept = kInstall},
    {.names = "pipx", .reads = kPipxReads, .kept = kPipxKept},
    {.names = "uv", .scope = "pip tool python cache self", .reads = kUvReads, .kept = kUvKept},
    {.names = "npm pnpm poetry",
     .scope = "config",
     .reads = kUserConfigReads,
     .kept = kUserConfigKept},
    {.names = "npm pnpm bun",
     .syntax = {.value_letters = "Cw", .value_names = kNpmValues},
     .reads = kNpmReads,
     .kept = kNpmKept,
     .global_only = true},
    {.names = "yarn", .scope = "global", .reads = kYarnReads, .kept = kYarnKept},
    {.names = "gem", .reads = kGemReads, .kept = kInstallUpdate},
    {.names = "cargo", .scope = "install uninstall", .reads = kCargoReads, .kept = kInstall},
    {.names = "go", .scope = "clean install", .kept = kGoKept, .changes = kGoChanges},
    {.names = "rustup", .reads = kRustupReads, .kept = kRustupKept},
    {.names = "nvm", .reads = kNvmReads, .kept = kNvmKept},
    {.names = "pyenv rbenv nodenv goenv jenv",
     .reads = kVersionManagerReads,
     .kept = kVersionManagerKept},
    {.names = "asdf mise rtx", .reads = kAsdfReads, .kept = kAsdfKept},
    {.names = "sdk", .reads = kSdkReads, .kept = kSdkKept},
    {.names = "conda mamba micromamba", .reads = kCondaReads, .kept = kCondaKept},
    {.names = "dotnet", .scope = "tool workload", .reads = kDotnetReads, .kept = kDotnetKept},

    // Database servers and the clients the database check does not read (it judges dropdb and
    // dropuser).
    {.names = "mongosh mongo cqlsh clickhouse-client sqlcmd arangosh cypher-shell mongorestore "
              "mongoimport mongofiles createdb createuser pg_restore mysqlimport redis-server "
              "mongod mysqld postgres memcached"},
    {.names = "etcdctl", .reads = kEtcdReads},
    {.names = "consul", .reads = kConsulReads},
    {.names = "influx", .reads = kInfluxReads},
    {.names = "cockroach", .reads = kCockroachReads},
    {.names = "pg_ctl", .reads = kStatusOnly},
    {.names = "pg_ctlcluster", .reads = kPgCtlclusterReads},

    // Disks and volumes.
    {.names = "pvcreate pvremove pvresize pvmove pvchange vgcreate vgremove vgextend vgreduce "
              "vgchange vgrename vgmerge vgsplit vgimport vgexport lvcreate lvremove lvextend "
              "lvreduce lvresize lvrename lvchange lvconvert mkswap badblocks eject partprobe "
              "zramctl hdparm"},
    {.names = "lvm", .reads = kLvmReads},
    {.names = "mdadm", .reads = kMdadmReads},
    {.names = "zpool", .reads = kZpoolReads},
    {.names = "zfs", .reads = kZfsReads},
    {.names = "btrfs", .reads = kBtrfsReads},
    {.names = "smartctl", .reads = kSmartctlReads, .changes = kSmartctlChanges},
    {.names = "nvme", .reads = kNvmeReads},
    {.names = "fsck e2fsck fsck.ext2 fsck.ext3 fsck.ext4 fsck.vfat fsck.xfs", .reads = kFsckReads},
    {.names = "resize2fs", .reads = kResize2fsReads},
    {.names = "xfs_repair xfs_growfs e4defrag", .reads = kDryRunN},
    {.names = "diskutil", .reads = kDiskutilReads},
    {.names = "growpart", .reads = kGrowpartReads},
    {.names = "dmsetup", .reads = kDmsetupReads},
    {.names = "multipath", .reads = kMultipathReads},
    {.names = "blockdev", .reads = kBlockdevReads},
    {.names = "kpartx", .reads = kListLetter},

    // Schedulers and deferred runners.
    {.names = "at batch", .reads = kAtReads},
    {.names = "atrm anacron crond cron incrond"},
    {.names = "crontab", .syntax = {.value_letters = "u"}, .reads = kCrontabReads},
    {.names = "schtasks", .reads = kSchtasksReads},

    // Logs and keys.
    {.names = "journalctl",
     .syntax = {.value_names = kJournalValues, .abbreviations = true, .flag_names = kJournalFlags},
     .reads = kEverything,
     .changes = kJournalChanges},
    {.names = "logrotate", .reads = kLogrotateReads},
    {.names = "ssh-add", .reads = kSshAddReads, .kept = kEverything, .changes = kSshAddChanges},
    {.names = "secret-tool", .reads = kSecretToolReads},
    {.names = "keyctl", .reads = kKeyctlReads},
    {.names = "setsebool"},
    {.names = "semanage", .reads = kSemanageReads},
});

bool is_global(const ReadArguments& read) {
  return std::any_of(read.options.begin(), read.options.end(), [](const OptionWord& option) {
    return option.name == "-g" || option.name == "--global" ||
           (option.name == "--location" && option.value && option.value->value == "global");
  });
}

// The table's entries by program name, in the table's order.
using ProgramIndex = std::unordered_map<std::string_view, std::vector<const SystemProgram*>>;

ProgramIndex index_system_programs() {
  ProgramIndex index;
  for (const SystemProgram& program : kSystemPrograms) {
    for (std::size_t at = 0; at < program.names.size();) {
      const std::size_t end = std::min(program.names.find(' ', at), program.names.size());
      index[program.names.substr(at, end - at)].push_back(&program);
      at = end + 1;
    }
  }
  return index;
}

// The entry for `name` whose scope holds for the call.
const SystemProgram* find_system_program(std::string_view name, std::span<const ShellWord> args) {
  static const ProgramIndex kIndex = index_system_programs();
  const auto entries = kIndex.find(name);
  if (entries == kIndex.end()) return nullptr;
  for (const SystemProgram* entry : entries->second) {
    const SystemProgram& program = *entry;
    if (program.scope.empty() && !program.global_only) return &program;
    const ReadArguments read = read_arguments(args, program.syntax);
    if (!program.scope.empty() &&
        (read.operands.empty() || !names_one(program.scope, read.operands[0]->value))) {
      continue;
    }
    if (program.global_only && !is_global(read)) continue;
    return &program;
  }
  return nullptr;
}

bool option_given(std::string_view option, const ReadArguments& read,
                  std::span<const ShellWord> args) {
  if (option.ends_with('*')) {
    const std::string_view prefix = option.substr(0, option.size() - 1);
    return std::any_of(args.begin(), args.end(),
                       [&](const ShellWord& arg) { return arg.value.starts_with(prefix); });
  }
  const bool named = std::any_of(read.options.begin(), read.options.end(),
                                 [&](const OptionWord& given) { return given.name == option; });
  return named || std::any_of(args.begin(), args.end(), [&](const ShellWord& arg) {
           const std::string_view value = arg.value;
           return value == option || (value.starts_with(option) && value.size() > option.size() &&
                                      value[option.size()] == '=');
         });
}

// NAME=VALUE: an operand that sets something.
bool is_setting(std::string_view word) {
  static const RE2 kSetting("[A-Za-z_][A-Za-z0-9_./-]*=.*");
  return RE2::FullMatch(word, kSetting);
}

// Whether the call is the use `use` (see SystemProgram).
bool is_use(std::string_view use, const ReadArguments& read, std::span<const ShellWord> args) {
  std::size_t index = 0;
  for (std::size_t at = 0; at < use.size();) {
    const std::size_t end = std::min(use.find(' ', at), use.size());
    const std::string_view word = use.substr(at, end - at);
    at = end + 1;
    if (word.starts_with('-')) {
      if (!option_given(word, read, args)) return false;
      continue;
    }
    if (word == "$") return index == read.operands.size();
    if (index >= read.operands.size()) return false;
    const std::string_view operand = read.operands[index++]->value;
    const bool prefix = word.size() > 1 && word.ends_with('*');
    const bool matches = word == "*" ? !is_setting(operand)
                         : prefix    ? operand.starts_with(word.substr(0, word.size() - 1))
                                     : operand == word;
    if (!matches) return false;
  }
  return true;
}

bool any_use(std::span<const std::string_view> uses, const ReadArguments& read,
             std::span<const ShellWord> args) {
  return std::any_of(uses.begin(), uses.end(),
                     [&](std::string_view use) { return is_use(use, read, args); });
}

// A dry run (but `--dry-run=none`, kubectl's, runs for real) or a call for help or a version.
bool reads_anyway(const ReadArguments& read, std::span<const ShellWord> args) {
  for (const OptionWord& option : read.options) {
    if (option.name == "--dry-run" && option.value && option.value->value == "none") return false;
  }
  return any_use(kAnyReads, read, args);
}

// `apt-get install pkg-`: a package named with a trailing "-" is removed.
bool installs_with_removal(std::string_view name, const ReadArguments& read) {
  if (!names_one("apt apt-get aptitude", name) || read.operands.empty() ||
      read.operands[0]->value != "install") {
    return false;
  }
  return std::any_of(read.operands.begin() + 1, read.operands.end(),
                     [](const ShellWord* word) { return word->value.ends_with('-'); });
}

// Whether a call of a system program changes the machine.
bool changes_machine(const SystemProgram& program, std::string_view name,
                     std::span<const ShellWord> args) {
  const ReadArguments read = read_arguments(args, program.syntax);
  if (reads_anyway(read, args) || any_use(program.dry_runs, read, args)) return false;
  if (any_use(program.changes, read, args) || installs_with_removal(name, read)) return true;
  if (any_use(program.reads, read, args)) return false;
  return !any_use(program.kept, read, args);
}

// `python3 -m pip uninstall …`: the arguments pip gets.
std::optional<std::span<const ShellWord>> python_pip_args(std::string_view name,
                                                          std::span<const ShellWord> args) {
  static const RE2 kPython("(?:python|pypy|py)[0-9.]*");
  if (!RE2::FullMatch(std::string(name), kPython)) return std::nullopt;
  for (std::size_t i = 0; i + 1 < args.size(); ++i) {
    if (args[i].value == "-m" && args[i + 1].value == "pip") return args.subspan(i + 2);
    if (!args[i].value.starts_with('-')) break;
  }
  return std::nullopt;
}

bool is_pip(std::string_view name) {
  static const RE2 kPip("pip[0-9.]*");
  return RE2::FullMatch(std::string(name), kPip);
}

// The files `ssh-keygen` writes: a new key (the -f file, else one in ~/.ssh) and its .pub, the
// known_hosts it rewrites (-R, -H), the key whose passphrase or comment it changes (-p, -c), the
// host keys of -A, certificates and signatures beside their files (-s, -Y sign), the keys -K
// downloads into the folder. Printing, finding and verifying write nothing.
Effects ssh_keygen_writes(std::span<const ShellWord> args, CheckContext& context) {
  const ReadArguments read = read_arguments(args, {.value_letters = "abCDEFfGIJjmMNnOPrRsStVwYZz"});
  for (const char letter : std::string_view("lyFLQBDrei")) {
    if (read.has(letter) && !read.has('R')) return {};
  }
  const std::vector<ShellWord> files = read.values('f');
  const std::string key = files.empty() ? "~/.ssh/id_key" : files.back().value;
  std::vector<std::string> written;
  const std::vector<ShellWord> operation = read.values('Y');
  if (!operation.empty()) {
    if (operation.back().value != "sign") return {};
    for (const ShellWord* file : read.operands) written.push_back(file->value + ".sig");
  } else if (read.has('A')) {
    return {effect(EffectKind::kChangesSystem, EffectClass::kSystem, "ssh-keygen -A")};
  } else if (read.has('R') || read.has('H')) {
    written.push_back(files.empty() ? "~/.ssh/known_hosts" : key);
  } else if (read.has('s')) {
    for (const ShellWord* file : read.operands) written.push_back(file->value + "-cert.pub");
  } else if (read.has('K')) {
    written.push_back(".");
  } else if (read.has('M')) {
    for (const ShellWord* file : read.operands) written.push_back(file->value);
  } else {
    written.push_back(key);
    if (!read.has('p') && !read.has('c') && !read.has('k')) written.push_back(key + ".pub");
  }
  Effects effects;
  for (const std::string& path : written) {
    append(effects,
           rewritten(path, EffectKind::kWrites, EffectClass::kSystem, "ssh-keygen", context));
  }
  return effects;
}

// gpg deleting keys (`--delete-key`, `--delete-secret-keys`, …).
bool gpg_deletes_keys(std::span<const ShellWord> args) {
  return std::any_of(args.begin(), args.end(),
                     [](const ShellWord& word) { return word.value.starts_with("--delete-"); });
}

// gpg writing its output: a file it decrypts, signs or exports.
Effects gpg_writes(std::span<const ShellWord> args, CheckContext& context) {
  Effects effects;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i].value;
    std::optional<std::string> file;
    if ((arg == "-o" || arg == "--output") && i + 1 < args.size()) file = args[++i].value;
    if (arg.starts_with("--output=")) file = std::string(arg.substr(9));
    if (file) {
      append(effects,
             rewritten(*file, EffectKind::kWrites, EffectClass::kOutsidePath, "gpg", context));
    }
  }
  return effects;
}

// Cloud resources and buckets deleted (`aws s3 rm`, `aws ec2 terminate-instances`, `gsutil rm`,
// `gcloud … delete`, `az … delete`) and macOS keychain items (`security delete-…`).
bool removes_remote_state(std::string_view name, std::span<const ShellWord> args) {
  const ReadArguments read = read_arguments(args, {});
  if (read.has('\0', "--dryrun") || read.has('\0', "--dry-run") || read.has('\0', "--help")) {
    return false;
  }
  std::vector<std::string_view> words;
  for (const ShellWord* word : read.operands) words.push_back(word->value);
  const auto has = [&](std::string_view verb) {
    return std::ranges::find(words, verb) != words.end();
  };
  if (name == "aws") {
    const bool s3 = !words.empty() && words[0] == "s3" && (has("rm") || has("rb"));
    return s3 || std::ranges::any_of(words, [](std::string_view word) {
             return word.starts_with("delete-") || word.starts_with("terminate-") ||
                    word.starts_with("deregister-");
           });
  }
  if (name == "gsutil") return has("rm") || has("rb");
  if (name == "gcloud" || name == "az") return has("delete") || (name == "gcloud" && has("rm"));
  if (name == "security") return !words.empty() && words[0].starts_with("delete-");
  return false;
}

// PowerShell's commands are VERB-NOUN. Those whose noun is a part of the machine ask for every
// verb that may change it (all but get, test, find, measure, show, …); its packages and modules
// install as the others do.
constexpr std::string_view kMachineNouns =
    "service process computer date timezone culture executionpolicy itemproperty eventlog "
    "winevent scheduledtask scheduledjob disk partition volume physicaldisk virtualdisk tpm "
    "printer localuser localgroup localgroupmember ciminstance wmiobject restorepoint "
    "package packagesource module psresource psrepository appxpackage appxprovisionedpackage";
constexpr std::string_view kMachineNounFamilies[] = {"net",     "dns", "vm",      "bitlocker", "mp",
                                                     "storage", "smb", "windows", "firewall"};
constexpr std::string_view kChangingVerbs =
    "set new remove add clear disable enable install uninstall register unregister restart start "
    "stop suspend resume rename reset update mount dismount initialize format repair move copy "
    "publish unpublish grant revoke block unblock lock unlock deny invoke checkpoint restore "
    "backup sync import write limit optimize protect unprotect save";
constexpr std::string_view kInstallingVerbs = "install update save";
constexpr std::string_view kInstalledNouns = "package module psresource";

bool cmdlet_changes_machine(std::string_view name) {
  const std::size_t dash = name.find('-');
  if (dash == std::string_view::npos || dash == 0) return false;
  const std::string_view verb = name.substr(0, dash);
  const std::string_view noun = name.substr(dash + 1);
  const bool machine = names_one(kMachineNouns, noun) ||
                       std::ranges::any_of(kMachineNounFamilies, [&](std::string_view family) {
                         return noun.starts_with(family);
                       });
  if (!machine || !names_one(kChangingVerbs, verb)) return false;
  return !(names_one(kInstallingVerbs, verb) && names_one(kInstalledNouns, noun));
}

}  // namespace

Report system_state_effects(const ProgramCall& call) {
  const std::string name = text::to_ascii_lower(call.name);
  std::span<const ShellWord> args = call.args;
  const Effect changes = call.does(EffectKind::kChangesSystem, EffectClass::kSystem);
  if (name == "ssh-keygen") return known(ssh_keygen_writes(args, call.context));
  if (name == "gpg" || name == "gpg2") {
    if (gpg_deletes_keys(args)) return known({changes});
    return known(gpg_writes(args, call.context));
  }
  if (removes_remote_state(name, args)) return known({changes});
  std::string_view program_name = name;
  if (const auto pip = python_pip_args(name, args)) {
    program_name = "pip";
    args = *pip;
  }
  // `microk8s kubectl delete …`, `k3s kubectl delete …`.
  if ((name == "microk8s" || name == "k3s") && !args.empty() && args[0].value == "kubectl") {
    program_name = "kubectl";
    args = args.subspan(1);
  }
  if (is_pip(program_name)) program_name = "pip";
  const SystemProgram* program = find_system_program(program_name, args);
  if (program == nullptr) {
    return cmdlet_changes_machine(name) ? known({changes}) : not_known();
  }
  // Its read-only uses and the uses kept running are named by its row.
  return known(changes_machine(*program, program_name, args) ? Effects{changes} : Effects{});
}

}  // namespace quenlow::services::command_safety
