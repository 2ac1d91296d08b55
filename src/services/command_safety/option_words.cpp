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
      const bool short_value =
          arg[1] != '-' && arg.size() == 2 && value_letters.find(arg[1]) != std::string_view::npos;
      const bool long_value =
          std::find(value_names.begin(), value_names.end(), arg) != value_names.end();
      if (short_value || long_value) ++i;
    } else {
      found.push_back(&args[i]);
    }
  }
  return found;
}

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

}  // namespace quenlow::services::command_safety
