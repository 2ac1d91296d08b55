// Programs that change the machine rather than files ask in every use but their read-only ones
// (status, list, show, get, describe, inspect, logs, help, version, dry runs). Each family keeps
// its programs' rows in a file of its own (system_programs.h); this file asks them all, once it
// has read a program run through another (`python3 -m pip`, `microk8s kubectl`), and judges
// PowerShell's VERB-NOUN commands, which no row names, by their noun and verb.

#include <algorithm>
#include <array>
#include <optional>
#include <string>

#include "services/command_safety/command_check.h"
#include "services/command_safety/system_programs.h"
#include "support/text/case_map.h"

namespace quenlow::services::command_safety {
namespace {

const SystemPrograms& system_programs() {
  static const std::array kFamilies = {service_programs(),   machine_programs(), network_programs(),
                                       disk_programs(),      account_programs(), package_programs(),
                                       container_programs(), cloud_programs()};
  static const SystemPrograms kPrograms(kFamilies);
  return kPrograms;
}

// `python3 -m pip uninstall …`: the arguments pip gets.
std::optional<std::span<const ShellWord>> python_pip_args(std::string_view name,
                                                          std::span<const ShellWord> args) {
  if (!of_family(name, "python") && !of_family(name, "pypy") && !of_family(name, "py")) {
    return std::nullopt;
  }
  for (std::size_t i = 0; i + 1 < args.size(); ++i) {
    if (args[i].value == "-m" && args[i + 1].value == "pip") return args.subspan(i + 2);
    if (!args[i].value.starts_with('-')) break;
  }
  return std::nullopt;
}

bool is_pip(std::string_view name) {
  return of_family(name, "pip");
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
  const std::string_view name = call.lower_name;
  std::string_view program = name;
  std::span<const ShellWord> args = call.args;
  if (const auto pip = python_pip_args(name, args)) {
    program = "pip";
    args = *pip;
  }
  // `microk8s kubectl delete …`, `k3s kubectl delete …`.
  if ((name == "microk8s" || name == "k3s") && !args.empty() && args[0].value == "kubectl") {
    program = "kubectl";
    args = args.subspan(1);
  }
  if (is_pip(program)) program = "pip";
  if (std::optional<Report> report = system_programs().effects(call, program, args)) {
    return std::move(*report);
  }
  if (!cmdlet_changes_machine(name)) return not_known();
  return known({call.does(EffectKind::kChangesSystem, EffectClass::kSystem)});
}

}  // namespace quenlow::services::command_safety
