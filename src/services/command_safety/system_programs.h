// The rows of the programs that change the machine rather than files, one file per family, and
// how a call is matched against its row. Internal to the module.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "services/command_safety/command_check.h"
#include "services/command_safety/option_words.h"

namespace quenlow::services::command_safety {

// Where the uses that only change a program's own settings write them: each blank-separated
// group names one file or folder, by an option or a variable of the call's environment
// ("--kubeconfig|KUBECONFIG"; the option wins, a variable may list files split by ":"). A group
// that names none leaves the settings in the user's home, which are the machine's.
struct SettingsFiles {
  std::string_view uses = {};
  std::string_view names = {};
};

// How a program copies between this machine and an object store, as `cp SOURCE… DESTINATION`
// after the words of its use: a store is named by an address (`s3://bucket`, `gs://…`,
// `https://…`), and with `aliases` by any word that is no plain local path (mc's `s3/bucket`).
struct Transfers {
  std::string_view copies = {};   // uses that copy
  std::string_view moves = {};    // uses that move: their sources are removed
  std::string_view deletes = {};  // uses by which a copy removes at its destination what its
                                  // sources lack (`--delete`)
  bool aliases = false;
};

// A program that changes the machine, with the uses that do not. Uses are separated by ", ", and
// each is matched against a call word by word:
// - "-x", "--name": the option is given (in a cluster of short options, with "=VALUE", or as a
//   word of its own, as `-destroy` is); "--list-*": an option that starts so; "-o=TEXT": the
//   option given with a value that holds TEXT;
// - the other words match the operands from the first on, in order: a word matches itself, "*"
//   any operand but a NAME=VALUE setting, "get-*" one that starts so, "*_key_id" one that ends
//   so; "..." any operands before the next word ("... list": some operand is "list"); "$" the end
//   of the operands ("volume ls", "* show", "$": no operand at all); "@" matches nothing and
//   marks where a command starts (see `runs`), "@-c" that it starts after the option -c.
// A call asks unless its row names its use: help, versions and dry runs change nothing anywhere.
struct SystemProgram {
  std::string_view names;       // blank-separated program names
  std::string_view scope = {};  // uses: the row holds for these calls alone
  // Blank-separated options that take a value ("-n --namespace"), also before the verb; `flags`
  // names the long ones without a value, so that long names may be abbreviated (journalctl).
  std::string_view values = {};
  std::string_view flags = {};
  std::string_view reads = {};  // the read-only uses
  // Uses kept running although they change the machine: work on the project itself (a build,
  // a container run judged by what it runs and binds), and the package installs the earlier
  // tables let run (`apt-get install`, `pip install`, `npm install -g`, `cargo install`).
  std::string_view kept = {};
  // Uses kept running that run a command, judged as that command: its words start after those
  // the use takes, at its "@", after its "@-c" option, or, for a use that names "--", after the
  // call's "--" (`asdf exec CMD…`, `rustup run * CMD…`, `nix shell @-c`, `mise exec TOOL --
  // CMD…`); with more than one use holding, every reading is judged.
  std::string_view runs = {};
  std::string_view changes = {};  // uses that change the machine, though read or kept
  // Its own dry runs and listings, which change nothing whatever else the call says.
  std::string_view dry_runs = {};
  // What the read and kept uses write: the values of these blank-separated options, "$" the
  // last operand (`helm template --output-dir DIR`, `aws s3api get-object … FILE`).
  std::string_view writes = {};
  SettingsFiles settings = {};
  Transfers transfers = {};
  // The row's own check, for a program its uses cannot say (ssh-keygen's keys, gpg's output).
  Report (*check)(const ProgramCall&) = nullptr;
};

// The rows of each family, in the order they are matched.
std::span<const SystemProgram> service_programs();    // services, schedulers, processes, logs
std::span<const SystemProgram> machine_programs();    // kernel, boot, time, desktop, hardware
std::span<const SystemProgram> network_programs();    // network, firewall, host name
std::span<const SystemProgram> disk_programs();       // mounts, swap, disks and volumes
std::span<const SystemProgram> account_programs();    // users, groups, accounts, keys
std::span<const SystemProgram> package_programs();    // packages and tool-chain managers
std::span<const SystemProgram> container_programs();  // containers, builders, clusters, VMs
std::span<const SystemProgram> cloud_programs();      // cloud, deploys, object stores, hosting

// The rows of the families by program name, each with the options it reads.
class SystemPrograms {
 public:
  explicit SystemPrograms(std::span<const std::span<const SystemProgram>> families);

  // What `call` does when its program, read as `name` given `args` (`python3 -m pip …` as pip),
  // has a row whose scope holds; none when it has none.
  std::optional<Report> effects(const ProgramCall& call, std::string_view name,
                                std::span<const ShellWord> args) const;

 private:
  struct Row {
    const SystemProgram* program = nullptr;
    std::string value_letters = {};
    std::vector<std::string_view> value_names = {};
    std::vector<std::string_view> flag_names = {};

    OptionSyntax syntax() const;
  };

  std::vector<Row> rows_;
  std::unordered_map<std::string_view, std::vector<std::size_t>> by_name_;
};

}  // namespace quenlow::services::command_safety
