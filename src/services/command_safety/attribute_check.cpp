// Programs that change the owner, group, mode, access lists, attributes, security labels or
// capabilities of the files they are given: chgrp, chattr, chflags, setfacl, setfattr, attr,
// xattr, chcon, restorecon, setcap, and the Windows icacls, cacls, takeown, attrib and Set-Acl.
// Such a change to a file outside the working folder asks; chown and chmod ask wherever they act
// (being listed), and for the attributes changed when they change a file outside.
// A dry run (`setfacl --test`, `restorecon -n`, `setcap -v`) and a listing change nothing.
#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "services/command_safety/command_check.h"
#include "services/command_safety/command_words.h"
#include "services/command_safety/option_words.h"
#include "support/text/case_map.h"

namespace quenlow::services::command_safety {
namespace {

// A Windows path (`C:\x`, `\\host\share`, `..\other`) read as the Linux paths are.
ShellWord as_posix_path(const ShellWord& word) {
  ShellWord path = word;
  std::replace(path.value.begin(), path.value.end(), '\\', '/');
  const bool drive = path.value.size() >= 2 && path.value[1] == ':' &&
                     ((path.value[0] >= 'a' && path.value[0] <= 'z') ||
                      (path.value[0] >= 'A' && path.value[0] <= 'Z'));
  if (drive) path.value = "/" + path.value;  // another drive: outside
  return path;
}

// That `name` changes the attributes of each of `files`; the folder itself stands for what it
// holds.
Effects attributes_set(std::string_view name, const std::vector<ShellWord>& files,
                       const CheckContext& context) {
  Effects effects;
  for (const ShellWord& file : files) {
    effects.push_back(path_effect(EffectKind::kSetsAttributes,
                                  spot_of(as_posix_path(file), context, true),
                                  EffectClass::kAttributes, std::string(name) + " " + file.raw));
  }
  return effects;
}

std::vector<ShellWord> operand_copies(const std::vector<const ShellWord*>& words,
                                      std::size_t from = 0) {
  std::vector<ShellWord> out;
  for (std::size_t i = from; i < words.size(); ++i) out.push_back(*words[i]);
  return out;
}

constexpr std::string_view kReferenceName[] = {"--reference", "--from"};

// `chgrp GROUP FILE…`, or `chgrp --reference=RFILE FILE…`.
std::vector<ShellWord> chgrp_files(std::span<const ShellWord> args) {
  const ReadArguments read =
      read_arguments(args, {.value_names = kReferenceName, .abbreviations = true});
  return operand_copies(read.operands, read.has('\0', "--reference") ? 0 : 1);
}

// `chattr [-RVf] [-v VERSION] [-p PROJECT] [+-=MODES] FILE…`: modes start with "+", "=" or a
// "-" that is no option of its own.
std::vector<ShellWord> chattr_files(std::span<const ShellWord> args) {
  std::vector<ShellWord> files;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i].value;
    if (arg == "-v" || arg == "-p") {
      ++i;
    } else if (!arg.starts_with('-') && !arg.starts_with('+') && !arg.starts_with('=')) {
      files.push_back(args[i]);
    }
  }
  return files;
}

constexpr std::string_view kSetfaclValues[] = {
    "--modify", "--modify-file", "--remove", "--remove-file", "--set", "--set-file", "--restore"};
constexpr std::string_view kSetfattrValues[] = {"--name", "--value", "--remove", "--restore"};
constexpr std::string_view kChconValues[] = {"--user", "--role", "--type", "--range",
                                             "--reference"};

// An attribute changer given its files, or told to restore what a file lists (the files it
// names are not known: they count as outside).
struct AttributeCall {
  std::vector<ShellWord> files = {};
  bool restores_listed = false;
  bool dry_run = false;
};

AttributeCall setfacl_call(std::span<const ShellWord> args) {
  const ReadArguments read = read_arguments(
      args, {.value_letters = "mMxX", .value_names = kSetfaclValues, .abbreviations = true});
  return {.files = operand_copies(read.operands),
          .restores_listed = read.has('\0', "--restore"),
          .dry_run = read.has('\0', "--test")};
}

AttributeCall setfattr_call(std::span<const ShellWord> args) {
  const ReadArguments read = read_arguments(
      args, {.value_letters = "nvx", .value_names = kSetfattrValues, .abbreviations = true});
  return {.files = operand_copies(read.operands), .restores_listed = read.has('\0', "--restore")};
}

// `chcon CONTEXT FILE…`, or with -u/-r/-t/-l or --reference the files alone.
AttributeCall chcon_call(std::span<const ShellWord> args) {
  const ReadArguments read = read_arguments(
      args, {.value_letters = "urtl", .value_names = kChconValues, .abbreviations = true});
  const bool parts = read.has('u', "--user") || read.has('r', "--role") ||
                     read.has('t', "--type") || read.has('l', "--range") ||
                     read.has('\0', "--reference");
  return {.files = operand_copies(read.operands, parts ? 0 : 1)};
}

AttributeCall restorecon_call(std::span<const ShellWord> args) {
  const ReadArguments read = read_arguments(args, {.value_letters = "feo"});
  return {.files = operand_copies(read.operands),
          .restores_listed = read.has('f'),
          .dry_run = read.has('n')};
}

// `setcap [-q] [-v] [-n ROOTID] (CAPS|-r|-) FILE [(CAPS|-r|-) FILE …]`; -v only verifies.
AttributeCall setcap_call(std::span<const ShellWord> args) {
  AttributeCall call;
  bool file_next = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i].value;
    if (!file_next && (arg == "-q" || arg == "-v")) {
      call.dry_run = call.dry_run || arg == "-v";
    } else if (!file_next && arg == "-n") {
      ++i;
    } else if (file_next) {
      call.files.push_back(args[i]);
      file_next = false;
    } else {
      file_next = true;  // the capabilities, -r or -: their file follows
    }
  }
  return call;
}

// `attr -s NAME [-V VALUE] PATH` and `attr -r NAME PATH` change; -g and -l only read.
AttributeCall attr_call(std::span<const ShellWord> args) {
  const ReadArguments read = read_arguments(args, {.value_letters = "srgV"});
  return {.files = operand_copies(read.operands), .dry_run = !read.has('s') && !read.has('r')};
}

// `xattr -w NAME VALUE FILE…`, `-d NAME FILE…` and `-c FILE…` change; -p and -l only read.
AttributeCall xattr_call(std::span<const ShellWord> args) {
  const ReadArguments read = read_arguments(args, {});
  const std::size_t names = read.has('w') ? 2 : read.has('d') ? 1 : 0;
  return {.files = operand_copies(read.operands, names),
          .dry_run = !read.has('w') && !read.has('d') && !read.has('c')};
}

// Windows' own: `icacls FILE /grant …` (a file alone, /save and /verify only read; /restore
// applies what a file lists), `cacls FILE /G …`, `takeown /F FILE`, `attrib +R FILE`.
AttributeCall windows_call(std::string_view name, std::span<const ShellWord> shell_args) {
  // cmd keeps the backslashes that a POSIX shell reads as escapes.
  std::vector<ShellWord> args;
  for (const ShellWord& word : shell_args) {
    args.push_back({word.raw, unquote(word.raw, QuoteRules::kCmd), word.expands, word.pattern});
  }
  AttributeCall call{.dry_run = true};
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string arg = text::to_ascii_lower(args[i].value);
    const bool is_switch = arg.starts_with('/') && arg.size() > 1 && arg.find('/', 1) == arg.npos;
    if (name == "takeown") {
      if (arg == "/f" && i + 1 < args.size()) call.files.push_back(args[++i]);
      call.dry_run = false;
    } else if (name == "attrib") {
      if ((arg.starts_with('+') || arg.starts_with('-')) && arg.size() == 2) {
        call.dry_run = false;
      } else if (!is_switch) {
        call.files.push_back(args[i]);
      }
    } else if (is_switch) {
      const bool reads = arg == "/save" || arg == "/verify" || arg == "/t" || arg == "/c" ||
                         arg == "/l" || arg == "/q" || arg == "/e";
      if (!reads) call.dry_run = false;
      if (arg == "/restore") call.restores_listed = true;
      if (arg == "/save" && i + 1 < args.size()) ++i;
    } else if (call.files.empty()) {
      call.files.push_back(args[i]);  // the file comes first; the rest are grants
    }
  }
  return call;
}

// PowerShell's `Set-Acl [-Path|-LiteralPath] FILE -AclObject …`.
AttributeCall set_acl_call(std::span<const ShellWord> args) {
  AttributeCall call;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string arg = text::to_ascii_lower(args[i].value);
    if (arg.starts_with('-')) {
      const bool path = arg == "-path" || arg == "-literalpath";
      if (i + 1 < args.size() && path) {
        call.files.push_back({args[i + 1].raw, unquote(args[i + 1].raw, QuoteRules::kCmd)});
      }
      ++i;  // every parameter takes a value
    } else if (call.files.empty()) {
      call.files.push_back({args[i].raw, unquote(args[i].raw, QuoteRules::kCmd)});
    }
  }
  return call;
}

// `chmod MODE FILE…`, or `chmod --reference=RFILE FILE…`; a mode may start with "-" (`chmod -w
// FILE`), which is read as options, and then every operand is a file.
std::vector<ShellWord> chmod_files(std::span<const ShellWord> args) {
  const ReadArguments read =
      read_arguments(args, {.value_names = kReferenceName, .abbreviations = true});
  const bool dash_mode = std::any_of(args.begin(), args.end(), [](const ShellWord& word) {
    const std::string_view arg = word.value;
    return arg.size() > 1 && arg[0] == '-' && arg.find_first_not_of("rwxXst", 1) == arg.npos;
  });
  return operand_copies(read.operands, read.has('\0', "--reference") || dash_mode ? 0 : 1);
}

std::optional<AttributeCall> attribute_call(std::string_view name,
                                            std::span<const ShellWord> args) {
  if (name == "set-acl") return set_acl_call(args);
  if (name == "chgrp") return AttributeCall{.files = chgrp_files(args)};
  if (name == "chattr") return AttributeCall{.files = chattr_files(args)};
  if (name == "chflags") {
    return AttributeCall{.files = operand_copies(read_arguments(args, {}).operands, 1)};
  }
  if (name == "setfacl") return setfacl_call(args);
  if (name == "setfattr") return setfattr_call(args);
  if (name == "chcon") return chcon_call(args);
  if (name == "restorecon") return restorecon_call(args);
  if (name == "setcap") return setcap_call(args);
  if (name == "attr") return attr_call(args);
  if (name == "xattr") return xattr_call(args);
  if (name == "icacls" || name == "cacls" || name == "takeown" || name == "attrib") {
    return windows_call(name, args);
  }
  return std::nullopt;
}

}  // namespace

Effects listed_program_effects(std::string_view name, std::span<const ShellWord> args,
                               std::string words, const CheckContext& context) {
  const std::string program = text::to_ascii_lower(name);
  Effects effects;
  // chown's owner comes first as chgrp's group does.
  if (program == "chown") effects = attributes_set(name, chgrp_files(args), context);
  if (program == "chmod") effects = attributes_set(name, chmod_files(args), context);
  if (program == "passwd") effects = passwd_account_effects(args, words);
  effects.push_back(effect(EffectKind::kDestroys, EffectClass::kListedProgram, std::move(words)));
  return effects;
}

Report attribute_effects(const ProgramCall& call) {
  const std::optional<AttributeCall> changes = attribute_call(call.lower_name, call.args);
  if (!changes) return not_known();
  if (changes->dry_run) return known(call.on_each(EffectKind::kReads, changes->files));
  Effects effects = attributes_set(call.name, changes->files, call.context);
  // The files a list names are not known.
  if (changes->restores_listed) {
    effects.push_back(
        path_effect(EffectKind::kSetsAttributes, Spot{}, EffectClass::kAttributes, call.words()));
  }
  return known(std::move(effects));
}

}  // namespace quenlow::services::command_safety
