// Files outside the working folder truncated or replaced: output redirections, truncate, tee,
// cp, install, mv, ln -f, sed -i and the download tools' output files; and the folder a `cd`
// moves relative paths to. Paths are judged lexically, never looked up.
#include <algorithm>
#include <array>
#include <filesystem>
#include <optional>
#include <string>

#include "services/permission/command_check.h"
#include "support/text/case_map.h"

namespace quenlow::services::permission {
namespace {

namespace fs = std::filesystem;

// Scratch folders whose files belong to nobody's work.
constexpr std::array<std::string_view, 3> kTemporaryFolders = {"/tmp", "/var/tmp", "/dev/shm"};
// Files whose writing destroys nothing.
constexpr std::array<std::string_view, 5> kSinks = {"/dev/null", "/dev/stdout", "/dev/stderr",
                                                    "/dev/tty", "/dev/zero"};

// True when `path` (lexically normal) is strictly below `folder`.
bool is_below(const fs::path& path, const fs::path& folder) {
  if (folder.empty()) return false;
  const fs::path relative = path.lexically_relative(folder.lexically_normal());
  return !relative.empty() && relative != "." && *relative.begin() != "..";
}

bool is_temporary(const fs::path& path) {
  return std::any_of(kTemporaryFolders.begin(), kTemporaryFolders.end(),
                     [&](std::string_view folder) { return is_below(path, fs::path(folder)); });
}

bool is_sink(const fs::path& path) {
  const std::string text = path.string();
  return std::find(kSinks.begin(), kSinks.end(), text) != kSinks.end() ||
         text.starts_with("/dev/fd/") || text.starts_with("/proc/self/fd/");
}

// The words of `args` that are no options (after "--" every word is one); `value_letters` are
// the short options whose value is the next word.
std::vector<const ShellWord*> operands(std::span<const ShellWord> args,
                                       std::string_view value_letters) {
  std::vector<const ShellWord*> found;
  bool options = true;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i].value;
    if (options && arg == "--") {
      options = false;
    } else if (options && arg.size() > 1 && arg[0] == '-') {
      const bool takes_next =
          arg[1] != '-' && arg.size() == 2 && value_letters.find(arg[1]) != std::string_view::npos;
      if (takes_next) ++i;
    } else {
      found.push_back(&args[i]);
    }
  }
  return found;
}

// The value of option `-letter` / `--name`, given as the next word, attached or after "=".
std::vector<const ShellWord*> option_values(std::span<const ShellWord> args, char letter,
                                            std::string_view name) {
  std::vector<const ShellWord*> found;
  for (std::size_t i = 0; i + 1 < args.size(); ++i) {
    const std::string_view arg = args[i].value;
    const bool short_option = arg.size() == 2 && arg[0] == '-' && arg[1] == letter;
    if (short_option || (!name.empty() && arg == name)) found.push_back(&args[i + 1]);
  }
  return found;
}

// `--name=VALUE` or `-xVALUE` values, as words of their own.
std::vector<ShellWord> attached_values(std::span<const ShellWord> args, char letter,
                                       std::string_view name) {
  std::vector<ShellWord> found;
  for (const ShellWord& word : args) {
    const std::string_view arg = word.value;
    std::string_view value;
    if (!name.empty() && arg.starts_with(std::string(name) + "=")) {
      value = arg.substr(name.size() + 1);
    } else if (arg.size() > 2 && arg[0] == '-' && arg[1] == letter) {
      value = arg.substr(2);
    } else {
      continue;
    }
    found.push_back({word.raw, std::string(value), word.expands, word.pattern});
  }
  return found;
}

bool any_outside(const std::vector<const ShellWord*>& words, FileUse use,
                 const CheckContext& context) {
  return std::any_of(words.begin(), words.end(), [&](const ShellWord* word) {
    return outside_working_folder(*word, use, context);
  });
}

// The working folder whose files a line may write.
fs::path working_root(const CheckContext& context) {
  return context.place.working_dir.empty() ? context.place.cwd : context.place.working_dir;
}

// Where `word` leads, lexically normal (relative to an unnamed working folder when that has no
// name); none when only the shell knows: an expansion, "~", or a folder a `cd` made unknown.
std::optional<fs::path> resolved_path(const ShellWord& word, const CheckContext& context) {
  if (word.expands || word.raw.starts_with('~')) return std::nullopt;
  const fs::path given(word.value);
  if (given.is_absolute()) return given.lexically_normal();
  if (!context.folder) return std::nullopt;
  return (*context.folder / given).lexically_normal();
}

// A destination that is the working folder itself takes the files in, as files of it.
bool destination_outside(const ShellWord& word, FileUse use, const CheckContext& context) {
  const std::optional<fs::path> path = resolved_path(word, context);
  if (path) {
    const fs::path root = working_root(context).lexically_normal();
    const fs::path relative = path->lexically_relative(root);
    if (path->empty() || *path == "." || (!root.empty() && relative == ".")) return false;
  }
  return outside_working_folder(word, use, context);
}

bool any_destination_outside(const std::vector<const ShellWord*>& words, FileUse use,
                             const CheckContext& context) {
  return std::any_of(words.begin(), words.end(), [&](const ShellWord* word) {
    return destination_outside(*word, use, context);
  });
}

bool any_outside(const std::vector<ShellWord>& words, FileUse use, const CheckContext& context) {
  return std::any_of(words.begin(), words.end(), [&](const ShellWord& word) {
    return outside_working_folder(word, use, context);
  });
}

// Where `cp`, `install`, `mv` and `ln` put their files: the -t folder, else the last operand.
std::vector<const ShellWord*> destinations(std::span<const ShellWord> args,
                                           const std::vector<const ShellWord*>& files) {
  std::vector<const ShellWord*> found = option_values(args, 't', "--target-directory");
  if (found.empty() && files.size() >= 2) found.push_back(files.back());
  return found;
}

bool has_option(std::span<const ShellWord> args, char letter, std::string_view name) {
  return std::any_of(args.begin(), args.end(), [&](const ShellWord& word) {
    const std::string_view arg = word.value;
    if (arg == name ||
        (arg.starts_with(name) && arg.size() > name.size() && arg[name.size()] == '=')) {
      return true;
    }
    return arg.size() > 1 && arg[0] == '-' && arg[1] != '-' &&
           arg.find(letter, 1) != std::string_view::npos;
  });
}

// `sed -i` (also `-i.bak`, `-ni`, `--in-place`): the files after its script.
bool dangerous_sed(std::span<const ShellWord> args, const CheckContext& context) {
  bool in_place = false;
  bool script_given = false;
  for (const ShellWord& word : args) {
    const std::string_view arg = word.value;
    if (arg.starts_with("--in-place")) in_place = true;
    if (arg == "-e" || arg == "-f" || arg == "--expression" || arg == "--file") {
      script_given = true;
    }
    if (arg.size() > 1 && arg[0] == '-' && arg[1] != '-') {
      // Letters up to the first that takes a value; "i" takes the rest of its word.
      const std::size_t stop = arg.find_first_of("efl", 1);
      const std::string_view letters = arg.substr(1, stop == arg.npos ? arg.npos : stop - 1);
      if (letters.find('i') != std::string_view::npos) in_place = true;
      if (stop != arg.npos && arg[stop] != 'l') script_given = true;
    }
  }
  if (!in_place) return false;
  std::vector<const ShellWord*> files = operands(args, "efl");
  if (!script_given && !files.empty()) files.erase(files.begin());
  return any_outside(files, FileUse::kWritten, context);
}

}  // namespace

bool outside_working_folder(const ShellWord& word, FileUse use, const CheckContext& context) {
  const std::optional<fs::path> resolved = resolved_path(word, context);
  if (!resolved) return true;
  const fs::path& path = *resolved;
  if (use == FileUse::kWritten && is_sink(path)) return false;
  if (is_temporary(path)) return false;
  if (path.is_absolute()) return !is_below(path, working_root(context));
  // Relative to an unnamed working folder: inside unless it climbs out of it.
  return path.empty() || *path.begin() == "..";
}

void change_folder(std::string_view name, std::span<const ShellWord> args, CheckContext& context) {
  const std::vector<const ShellWord*> targets = operands(args, "");
  if (name != "cd" || targets.size() != 1 || targets[0]->expands ||
      targets[0]->raw.starts_with('~') || targets[0]->value == "-") {
    context.folder.reset();  // home, the previous folder, a stack entry: somewhere unknown
    return;
  }
  const fs::path target(targets[0]->value);
  if (target.is_absolute()) {
    context.folder = target.lexically_normal();
  } else if (context.folder) {
    context.folder = (*context.folder / target).lexically_normal();
  }
}

bool redirects_outside(const ShellCommand& command, const CheckContext& context) {
  return std::any_of(
      command.redirections.begin(), command.redirections.end(), [&](const Redirection& r) {
        const bool writes = r.op == ">" || r.op == ">|" || r.op == "&>" ||
                            (r.op == ">&" && r.target.value != "-" &&
                             r.target.value.find_first_not_of("0123456789") != std::string::npos);
        return writes && outside_working_folder(r.target, FileUse::kWritten, context);
      });
}

std::optional<bool> file_write_verdict(const ProgramCall& call) {
  const std::string name = text::to_ascii_lower(call.name);
  const std::span<const ShellWord> args = call.args;
  const CheckContext& context = call.context;
  if (name == "truncate") {
    return any_outside(operands(args, "sr"), FileUse::kWritten, context);
  }
  if (name == "tee") {
    if (has_option(args, 'a', "--append")) return false;
    return any_outside(operands(args, ""), FileUse::kWritten, context);
  }
  if (name == "cp" || name == "install") {
    if (name == "install" && has_option(args, 'd', "--directory")) return false;
    const std::string_view values = name == "cp" ? "tS" : "gmotS";
    return any_destination_outside(destinations(args, operands(args, values)), FileUse::kWritten,
                                   context) ||
           any_outside(attached_values(args, 't', "--target-directory"), FileUse::kWritten,
                       context);
  }
  if (name == "mv") {
    // The sources leave their place, the destination is replaced.
    std::vector<const ShellWord*> files = operands(args, "tS");
    const std::vector<const ShellWord*> into = destinations(args, files);
    if (!into.empty() && !files.empty() && into.front() == files.back()) files.pop_back();
    return any_outside(files, FileUse::kReplaced, context) ||
           any_destination_outside(into, FileUse::kReplaced, context) ||
           any_outside(option_values(args, 't', "--target-directory"), FileUse::kReplaced,
                       context) ||
           any_outside(attached_values(args, 't', "--target-directory"), FileUse::kReplaced,
                       context);
  }
  if (name == "ln") {
    if (!has_option(args, 'f', "--force")) return false;
    return any_outside(destinations(args, operands(args, "tS")), FileUse::kReplaced, context);
  }
  if (name == "sed") return dangerous_sed(args, context);
  if (name == "curl") {
    return any_outside(option_values(args, 'o', "--output"), FileUse::kWritten, context) ||
           any_outside(option_values(args, '\0', "--output-dir"), FileUse::kWritten, context) ||
           any_outside(attached_values(args, '\0', "--output"), FileUse::kWritten, context);
  }
  if (name == "wget") {
    return any_outside(option_values(args, 'O', "--output-document"), FileUse::kWritten, context) ||
           any_outside(option_values(args, 'P', "--directory-prefix"), FileUse::kWritten,
                       context) ||
           any_outside(attached_values(args, 'O', "--output-document"), FileUse::kWritten,
                       context) ||
           any_outside(attached_values(args, 'P', "--directory-prefix"), FileUse::kWritten,
                       context);
  }
  return std::nullopt;
}

}  // namespace quenlow::services::permission
