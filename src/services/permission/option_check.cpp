// Programs made destructive by an option: find -delete and what find -exec and fd -x run,
// rsync --delete and rsync onto files outside the working folder, and crontab replacing or
// removing the table.
#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "services/permission/command_check.h"
#include "services/permission/option_words.h"
#include "support/text/case_map.h"

namespace quenlow::services::permission {
namespace {

constexpr std::array<std::string_view, 4> kFindActions = {"-exec", "-execdir", "-ok", "-okdir"};
constexpr std::array<std::string_view, 4> kFdActions = {"-x", "-X", "--exec", "--exec-batch"};

// `find … -delete`, and the commands of `-exec|-execdir|-ok|-okdir COMMAND… ;` (or "+").
bool dangerous_find(const ProgramCall& call) {
  const std::span<const ShellWord> args = call.args;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i].value == "-delete") return true;
    if (!is_exactly_one_of(kFindActions, args[i].value)) continue;
    std::size_t end = i + 1;
    while (end < args.size() && args[end].value != ";" && args[end].value != "+") ++end;
    if (dangerous_command_words(call.command, args.subspan(i + 1, end - i - 1), call.context)) {
      return true;
    }
    i = end;
  }
  return false;
}

// `fd … -x|-X|--exec|--exec-batch COMMAND…` (up to a ";").
bool dangerous_fd(const ProgramCall& call) {
  const std::span<const ShellWord> args = call.args;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (!is_exactly_one_of(kFdActions, args[i].value)) continue;
    std::size_t end = i + 1;
    while (end < args.size() && args[end].value != ";") ++end;
    if (dangerous_command_words(call.command, args.subspan(i + 1, end - i - 1), call.context)) {
      return true;
    }
    i = end;
  }
  return false;
}

// rsync's options that take the next word as their value.
constexpr std::string_view kRsyncValueLetters = "efTBM";
constexpr auto kRsyncValueNames = std::to_array<std::string_view>(
    {"--rsh",          "--filter",     "--exclude",       "--include",    "--exclude-from",
     "--include-from", "--files-from", "--password-file", "--temp-dir",   "--backup-dir",
     "--suffix",       "--chmod",      "--log-file",      "--block-size", "--remote-option",
     "--port",         "--timeout",    "--compare-dest",  "--copy-dest",  "--link-dest",
     "--partial-dir",  "--out-format", "--chown"});

// A destination on another host (`host:path`, `rsync://…`) is no file of this machine.
bool is_remote_path(std::string_view path) {
  const std::size_t colon = path.find(':');
  return colon != std::string_view::npos &&
         path.substr(0, colon).find('/') == std::string_view::npos;
}

// rsync's options that delete files at the destination or the source, and a local destination
// outside the working folder, whose files it replaces.
bool dangerous_rsync(const ProgramCall& call) {
  const std::span<const ShellWord> args = call.args;
  const bool deletes = std::any_of(args.begin(), args.end(), [](const ShellWord& word) {
    const std::string_view arg = word.value;
    return arg == "--del" || arg.starts_with("--delete") || arg == "--remove-source-files";
  });
  if (deletes) return true;
  const std::vector<const ShellWord*> files = operands(args, kRsyncValueLetters, kRsyncValueNames);
  if (files.size() < 2 || is_remote_path(files.back()->value)) return false;
  note_written_file(resolved_path(*files.back(), call.context), std::nullopt, WriteMode::kReplace,
                    call.context);
  return destination_outside(*files.back(), FileUse::kWritten, call.context);
}

// Only listing the table leaves it as it was: -r removes it, a file or "-" replaces it, -e
// edits it.
bool dangerous_crontab(std::span<const ShellWord> args) {
  bool lists = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i].value;
    if (arg == "-u") {
      ++i;
    } else if (arg == "-l") {
      lists = true;
    } else {
      return true;
    }
  }
  return !lists;
}

}  // namespace

std::optional<bool> destructive_option_verdict(const ProgramCall& call) {
  const std::string name = text::to_ascii_lower(call.name);
  if (name == "find") return dangerous_find(call);
  if (name == "fd" || name == "fdfind") return dangerous_fd(call);
  if (name == "rsync") return dangerous_rsync(call);
  if (name == "crontab") return dangerous_crontab(call.args);
  return std::nullopt;
}

}  // namespace quenlow::services::permission
