/*
 * Reads a command's argument words as options, option values and operands, in two ways. The free
 * functions each scan the words afresh for one answer, and `named_option_values` combines three of
 * them for a blank-separated list of option spellings. `read_arguments` instead walks the words
 * once under an `OptionSyntax` and fills a `ReadArguments`, which `values` and `has` then search.
 * Results typed as `const ShellWord*` point into the caller's `args`, so the words behind that
 * span must outlive them.
 */
#include "services/command_safety/option_words.h"

#include <algorithm>
#include <string>

namespace quenlow::services::command_safety {

std::vector<const ShellWord*> operands(std::span<const ShellWord> args,
                                       std::string_view value_letters,
                                       std::span<const std::string_view> value_names) {
  std::vector<const ShellWord*> found;
  bool options = true;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i].value;
    if (options && arg == "--") {
      options = false;
    } else if (options && arg.size() > 1 && arg[0] == '-') {
      // Only a two-character word takes the next word as its value: with `C` in `value_letters`,
      // `-C DIR` skips DIR, while `-CDIR` holds its own value and skips nothing.
      const bool short_value =
          arg[1] != '-' && arg.size() == 2 && value_letters.find(arg[1]) != std::string_view::npos;
      const bool long_value =
          std::find(value_names.begin(), value_names.end(), arg) != value_names.end();
      if (short_value || long_value) ++i;
    } else {
      // A lone `-` and an empty word end up here too, as operands.
      found.push_back(&args[i]);
    }
  }
  return found;
}

std::vector<const ShellWord*> option_values(std::span<const ShellWord> args, char letter,
                                            std::string_view name) {
  std::vector<const ShellWord*> found;
  // Stops one short of the end, so an option that is the last word gives no value and `args[i +
  // 1]` stays in range.
  for (std::size_t i = 0; i + 1 < args.size(); ++i) {
    const std::string_view arg = args[i].value;
    const bool short_option = arg.size() == 2 && arg[0] == '-' && arg[1] == letter;
    if (short_option || (!name.empty() && arg == name)) found.push_back(&args[i + 1]);
  }
  return found;
}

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
    // `raw` and the two flags stay those of the whole word; only `value` is narrowed, and it may
    // be empty, as for `--name=`.
    found.push_back({word.raw, std::string(value), word.expands, word.pattern});
  }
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

namespace {

// The long name `given` stands for: itself, or the one long name it abbreviates.
std::string long_name(std::string_view given, const OptionSyntax& syntax) {
  if (std::find(syntax.value_names.begin(), syntax.value_names.end(), given) !=
      syntax.value_names.end()) {
    return std::string(given);
  }
  constexpr std::size_t kShortestAbbreviation = 4;  // "--" and two letters
  if (!syntax.abbreviations || given.size() < kShortestAbbreviation) return std::string(given);
  if (std::find(syntax.flag_names.begin(), syntax.flag_names.end(), given) !=
      syntax.flag_names.end()) {
    return std::string(given);
  }
  std::string_view found;
  // Both lists are searched because a prefix counts only if it is unique among all long names:
  // with `--directory` and `--dired` known, `--dir` stays `--dir`, while `--dire` still fits both
  // and `--direc` becomes `--directory`.
  for (const auto names : {syntax.value_names, syntax.flag_names}) {
    for (const std::string_view name : names) {
      if (!name.starts_with(given)) continue;
      if (!found.empty()) return std::string(given);  // ambiguous
      found = name;
    }
  }
  return std::string(found.empty() ? given : found);
}

// Expects a name already resolved by `long_name`, since an abbreviation is not found in the list.
bool takes_value(std::string_view name, const OptionSyntax& syntax) {
  return std::find(syntax.value_names.begin(), syntax.value_names.end(), name) !=
         syntax.value_names.end();
}

}  // namespace

std::vector<ShellWord> ReadArguments::values(char letter, std::string_view name) const {
  // The braces build the two characters, such as "-C"; parentheses would select the constructor
  // that repeats `letter`.
  const std::string short_name{'-', letter};
  std::vector<ShellWord> found;
  for (const OptionWord& option : options) {
    if ((option.name == short_name || (!name.empty() && option.name == name)) && option.value) {
      found.push_back(*option.value);
    }
  }
  return found;
}

bool ReadArguments::has(char letter, std::string_view name) const {
  const std::string short_name{'-', letter};
  return std::any_of(options.begin(), options.end(), [&](const OptionWord& option) {
    return option.name == short_name || (!name.empty() && option.name == name);
  });
}

ReadArguments read_arguments(std::span<const ShellWord> args, const OptionSyntax& syntax) {
  ReadArguments read;
  bool options = true;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const ShellWord& word = args[i];
    const std::string_view arg = word.value;
    if (!options || arg.size() < 2 || arg[0] != '-') {
      read.operands.push_back(&word);
      // Without `options_anywhere` the first operand ends the options for good: in `-a run -b`,
      // both `run` and `-b` are operands.
      options = options && syntax.options_anywhere;
      continue;
    }
    // Must come before the long-option branch, which would otherwise record an option named `--`.
    if (arg == "--") {
      options = false;
      continue;
    }
    if (arg[1] == '-') {
      const std::size_t equals = arg.find('=');
      // Without an equals sign `substr` takes the whole word. The name is resolved first, so that
      // an abbreviated option is still seen to take the next word.
      OptionWord option{long_name(arg.substr(0, equals), syntax), std::nullopt};
      if (equals != std::string_view::npos) {
        option.value =
            ShellWord{word.raw, std::string(arg.substr(equals + 1)), word.expands, word.pattern};
      } else if (takes_value(option.name, syntax) && i + 1 < args.size()) {
        option.value = args[++i];
      }
      read.options.push_back(std::move(option));
      continue;
    }
    // Walks a cluster letter by letter until one takes a value. With `C` in `value_letters`, `-xC
    // DIR` records `-x`, then `-C` with DIR from the next word; `-CDIR` records only `-C` with
    // "DIR".
    for (std::size_t k = 1; k < arg.size(); ++k) {
      const char letter = arg[k];
      const bool alphanumeric = (letter >= 'a' && letter <= 'z') ||
                                (letter >= 'A' && letter <= 'Z') ||
                                (letter >= '0' && letter <= '9');
      if (!alphanumeric) break;  // `-j$(nproc)`: what follows is a value, not options
      OptionWord option{std::string{'-', letter}, std::nullopt};
      if (syntax.value_letters.find(letter) != std::string_view::npos) {
        if (k + 1 < arg.size()) {
          const bool equals = syntax.equals_after_letter && arg[k + 1] == '=';
          option.value = ShellWord{word.raw, std::string(arg.substr(k + (equals ? 2 : 1))),
                                   word.expands, word.pattern};
        } else if (i + 1 < args.size()) {
          option.value = args[++i];
        }
        read.options.push_back(std::move(option));
        // The rest of the word was the value, so its letters must not be read as options.
        break;
      }
      read.options.push_back(std::move(option));
    }
  }
  return read;
}

std::vector<ShellWord> named_option_values(std::string_view options,
                                           std::span<const ShellWord> args,
                                           std::string_view value_letters) {
  std::vector<ShellWord> files;
  // Each round cuts one blank-separated entry: "-o --output" gives 0 to 2, then 3 to 11, and `at`
  // = 12 ends the loop.
  for (std::size_t at = 0; at < options.size();) {
    const std::size_t end = std::min(options.find(' ', at), options.size());
    const std::string_view option = options.substr(at, end - at);
    at = end + 1;
    if (option == "2") {
      const std::vector<const ShellWord*> files_given = operands(args, value_letters);
      if (files_given.size() >= 2) files.push_back(*files_given[1]);
      continue;
    }
    if (option == "$") {  // the last word, after the files read (`convert IN… OUT`)
      const std::vector<const ShellWord*> files_given = operands(args, value_letters);
      // Compares addresses, not text: the last operand must be the very last word of the call, so
      // nothing is added when an option follows it. The size test comes first and keeps
      // `args.back()` off an empty span.
      if (files_given.size() >= 2 && files_given.back() == &args.back()) {
        files.push_back(args.back());
      }
      continue;
    }
    // A two-character entry is searched by letter, a longer one by its full name with dashes; the
    // unused half is a null letter or an empty name.
    const char letter = option.size() == 2 ? option[1] : '\0';
    const std::string_view name = option.size() > 2 ? option : std::string_view();
    // Values are gathered entry by entry, next-word spellings before attached ones, so the result
    // need not follow the order of the command line.
    for (const ShellWord* value : option_values(args, letter, name)) files.push_back(*value);
    for (const ShellWord& value : attached_values(args, letter, name)) files.push_back(value);
    // Single-dash long options (`-outputdir DIR`).
    for (std::size_t i = 0; i + 1 < args.size(); ++i) {
      if (option.size() > 2 && option[1] != '-' && args[i].value == option) {
        files.push_back(args[i + 1]);
      }
    }
  }
  return files;
}

}  // namespace quenlow::services::command_safety
