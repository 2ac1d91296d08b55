// Reads the command lines out of build and test files: makefiles, ninja files, package
// manifests, tox's ini file and meson build files. Each reader knows its file's syntax far enough
// to find the commands it runs; what the commands do is judged by the caller.
#include "services/command_safety/build_files.h"

#include <algorithm>
#include <cctype>
#include <functional>
#include <map>
#include <utility>

#include "services/command_safety/command_words.h"
#include "support/json/io.h"
#include "support/json/record.h"
#include "support/text/trim.h"

namespace quenlow::services::command_safety {
namespace {

// The lines of `text`, each without its line feed.
std::vector<std::string_view> text_lines(std::string_view text) {
  // The views point into `text`, which has to outlive them. A line feed at the very end opens no
  // further line ("a\n" gives one line), while an empty line in between is kept as an empty view.
  std::vector<std::string_view> lines;
  for (std::size_t start = 0; start < text.size();) {
    const std::size_t end = std::min(text.find('\n', start), text.size());
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// A rule line's recipe after ";" (`all: deps ; cmd`): a ":" before any "=", not part of ":=".
std::optional<std::string_view> inline_recipe(std::string_view line) {
  const std::size_t colon = line.find(':');
  if (colon == std::string_view::npos || line.substr(0, colon).find('=') != std::string_view::npos)
    return std::nullopt;
  // Steps over a double colon too, so `all:: dep ; cmd` is read as a rule, while `X ::= a;b` still
  // meets its "=" and is refused as an assignment.
  const std::size_t after = line.find_first_not_of(':', colon);
  if (after != std::string_view::npos && line[after] == '=') return std::nullopt;
  const std::size_t semicolon = line.find(';', colon);
  if (semicolon == std::string_view::npos) return std::nullopt;
  return line.substr(semicolon + 1);
}

// Ninja: a variable's name runs over letters, digits, "_" and "-".
bool is_ninja_name_char(char c) {
  // A dot is not in the set, so ninja_expand reads `$out.d` as the variable `out` followed by
  // ".d".
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '-';
}

using NinjaScope = std::map<std::string, std::string, std::less<>>;

// One line of a ninja file with its "$" line continuations joined.
std::vector<std::string> ninja_lines(std::string_view text) {
  std::vector<std::string> lines;
  std::string line;
  for (std::string_view part : text_lines(text)) {
    // `echo $$` ends in an escaped dollar sign, so the line is complete there; `cc a.c $` goes on
    // with the next one.
    const bool continues = part.ends_with('$') && !part.ends_with("$$");
    if (continues) part.remove_suffix(1);
    if (!line.empty()) part = text::trim(part);
    line += part;
    if (!continues) lines.push_back(std::exchange(line, {}));
  }
  if (!line.empty()) lines.push_back(std::move(line));
  return lines;
}

// `text` with ninja's escapes and variables put in; `lookup` answers a variable's value, none
// when nobody set it (then "$name" is left for the shell to expand).
template <typename Lookup>
std::string ninja_expand(std::string_view text, const Lookup& lookup) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '$' || i + 1 == text.size()) {
      out += text[i];
      continue;
    }
    const char next = text[++i];
    if (next == '$' || next == ' ' || next == ':') {
      out += next;
      continue;
    }
    std::string_view name;
    if (next == '{') {
      const std::size_t close = text.find('}', i);
      if (close == std::string_view::npos) break;
      name = text.substr(i + 1, close - i - 1);
      i = close;
    } else {
      const std::size_t start = i;
      while (i < text.size() && is_ninja_name_char(text[i])) ++i;
      name = text.substr(start, i - start);
      // The name loop stops one past the name and the for loop adds one more, so i goes back by
      // one. When no name follows, as in "$(", the name is empty: the "$" is written alone and "("
      // is read next as an ordinary character.
      --i;
    }
    const std::optional<std::string> value = lookup(name);
    out += value ? *value : "$" + std::string(name);
  }
  return out;
}

// The words of a build statement's paths, split at blanks that no "$" escapes.
std::vector<std::string> ninja_paths(std::string_view text, const NinjaScope& scope) {
  std::vector<std::string> paths;
  std::string path;
  const auto flush = [&] {
    if (!path.empty()) paths.push_back(std::exchange(path, {}));
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '$' && i + 1 < text.size() && (text[i + 1] == ' ' || text[i + 1] == '$')) {
      path += text[++i];
    } else if (text[i] == ' ' || text[i] == '\t') {
      flush();
    } else {
      path += text[i];
    }
  }
  flush();
  // Expansion waits until the words are split, so a value that holds blanks stays within one path:
  // with `srcs = a b`, `$srcs` is the single path "a b".
  for (std::string& word : paths) {
    word = ninja_expand(word, [&](std::string_view name) -> std::optional<std::string> {
      const auto found = scope.find(name);
      if (found == scope.end()) return std::nullopt;
      return found->second;
    });
  }
  return paths;
}

// A `key = value` binding, its value not yet expanded.
std::optional<std::pair<std::string, std::string>> ninja_binding(std::string_view line) {
  const std::size_t equals = line.find('=');
  if (equals == std::string_view::npos) return std::nullopt;
  return std::pair{std::string(text::trim(line.substr(0, equals))),
                   std::string(text::trim(line.substr(equals + 1)))};
}

// A build statement as ninja_command_lines stores it, its paths already expanded. The rule is kept
// by name, because ninja_command looks it up after the whole file is read and the rule may stand
// further down.
struct NinjaBuild {
  std::string rule;
  std::vector<std::string> outputs;
  std::vector<std::string> inputs;
  NinjaScope bindings;
};

// Quotes each path on its own before joining, so that a path with a blank stays one word of the
// shell line that `$in` or `$out` stands in.
std::string joined_quoted(const std::vector<std::string>& words) {
  std::string out;
  for (const std::string& word : words) {
    if (!out.empty()) out += ' ';
    out += shell_quoted(word);
  }
  return out;
}

// A build statement's command: its rule's command with the statement's, the rule's and the
// file's variables put in.
std::optional<std::string> ninja_command(const NinjaBuild& build,
                                         const std::map<std::string, NinjaScope>& rules,
                                         const NinjaScope& file) {
  // A rule the file does not define gives no command; that covers ninja's built-in `phony`, which
  // runs nothing.
  const auto rule = rules.find(build.rule);
  if (rule == rules.end()) return std::nullopt;
  const auto command = rule->second.find("command");
  if (command == rule->second.end()) return std::nullopt;
  // Counts how deep rule variables are nested in one another. Past eight the lookup answers none,
  // so a pair such as `a = $b` and `b = $a` ends in a plain "$" name instead of recursing without
  // end.
  int depth = 0;
  std::function<std::optional<std::string>(std::string_view)> lookup =
      [&](std::string_view name) -> std::optional<std::string> {
    // `in` and `out` are answered first, so a binding of the same name cannot replace the
    // statement's paths.
    if (name == "in") return joined_quoted(build.inputs);
    if (name == "out") return joined_quoted(build.outputs);
    if (const auto found = build.bindings.find(name); found != build.bindings.end()) {
      return found->second;
    }
    if (const auto found = rule->second.find(name); found != rule->second.end()) {
      if (++depth > 8) return std::nullopt;
      // A rule's bindings were stored unexpanded and are expanded here with this same lookup, so
      // `flags = -o $out $opt` sees the statement's own paths and bindings. The statement's
      // bindings above were expanded when read and are returned as they are.
      std::string value = ninja_expand(found->second, lookup);
      --depth;
      return value;
    }
    // The file's variables come last, with the value they hold once the whole file is read.
    if (const auto found = file.find(name); found != file.end()) return found->second;
    return std::nullopt;
  };
  return ninja_expand(command->second, lookup);
}

struct PackageManifest {
  std::map<std::string, std::string> scripts;

  static constexpr auto json_record() {
    return json::record("PackageManifest",
                        json::field("scripts", &PackageManifest::scripts, json::kLenient));
  }
};

// Tox's substitutions in a command: the place of its files and python, the arguments given to
// tox (none here, or the default written), and environment variables, which are not known.
std::string tox_substituted(std::string_view line) {
  std::string out;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const std::size_t close = line[i] == '{' ? line.find('}', i) : std::string_view::npos;
    if (close == std::string_view::npos) {
      out += line[i];
      continue;
    }
    const std::string_view name = line.substr(i + 1, close - i - 1);
    i = close;
    if (name.starts_with("posargs")) {
      // A default starts at index 8, behind "posargs:". `{posargs:tests}` gives "tests", while
      // `{posargs}` and `{posargs:}` give nothing.
      if (name.size() > 8 && name[7] == ':') out += name.substr(8);
    } else if (name == "envpython") {
      // Has to be tested ahead of the "env" prefix below, which would turn it into ".tox"; the
      // same holds for `toxinidir` and `tox_root` against the "tox" prefix.
      out += "python";
    } else if (name == "toxinidir" || name == "tox_root") {
      out += ".";
    } else if (name.starts_with("env") || name.starts_with("tox") || name == "work_dir") {
      out += name.starts_with("env:") ? "\"${tox_env}\"" : ".tox";
    } else if (name == "/" || name == ":") {
      out += name;
    } else {
      // A substitution not handled above stands as a quoted expansion, so the line shows a word of
      // unknown value and not a literal.
      out += "\"${tox_value}\"";
    }
  }
  return out;
}

// Meson's tokens: string literals (their text), names and single punctuation characters.
struct MesonToken {
  // meson_words takes a string's text as a known word and other kinds as structure or as unknown
  // values, so a literal must keep its kind even when its text looks like a name or a bracket.
  enum Kind { kString, kName, kPunct } kind;
  std::string text;
};

std::vector<MesonToken> meson_tokens(std::string_view text) {
  std::vector<MesonToken> tokens;
  for (std::size_t i = 0; i < text.size();) {
    const char c = text[i];
    if (c == '#') {
      i = std::min(text.find('\n', i), text.size());
    } else if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
      ++i;
    } else if (c == '\'' || ((c == 'f') && i + 1 < text.size() && text[i + 1] == '\'')) {
      if (c == 'f') ++i;
      // Tested before the single quote, as ''' would otherwise read as an empty literal with a new
      // one opening behind it.
      const bool triple = text.substr(i, 3) == "'''";
      const std::string_view quote = triple ? "'''" : "'";
      std::string value;
      std::size_t at = i + quote.size();
      for (; at < text.size() && text.substr(at, quote.size()) != quote; ++at) {
        if (text[at] == '\\' && at + 1 < text.size()) ++at;
        value += text[at];
      }
      tokens.push_back({MesonToken::kString, std::move(value)});
      // A literal that is never closed runs to the end of the text, and min keeps i from going
      // past it.
      i = std::min(at + quote.size(), text.size());
    } else if (std::isalnum(static_cast<unsigned char>(c)) || c == '_') {
      const std::size_t start = i;
      // Dots belong to the name, so `meson.version` is one token; numbers come out as names too.
      while (i < text.size() && (std::isalnum(static_cast<unsigned char>(text[i])) ||
                                 text[i] == '_' || text[i] == '.')) {
        ++i;
      }
      tokens.push_back({MesonToken::kName, std::string(text.substr(start, i - start))});
    } else {
      tokens.push_back({MesonToken::kPunct, std::string(1, c)});
      ++i;
    }
  }
  return tokens;
}

// The kind is tested first, so that the string literal '(' is not counted as a bracket.
bool is_punct(const MesonToken& token, char c) {
  return token.kind == MesonToken::kPunct && token.text[0] == c;
}

// The words of the arguments from `at` up to the bracket that closes at depth 0: string
// literals as they are, any other argument as an expansion; keyword arguments (`check: true`)
// are left out. `at` ends past the closing bracket.
std::string meson_words(const std::vector<MesonToken>& tokens, std::size_t& at, char close) {
  std::vector<std::string> words;
  int depth = 0;
  bool keyword = false;
  bool other = false;  // the argument so far is no string literal
  // Literals wait here until the argument ends, because a later token can still show that it is a
  // keyword argument or an expression.
  std::vector<std::string> literals;
  const auto end_argument = [&] {
    if (!keyword) {
      if (other) {
        words.push_back("\"${meson_value}\"");
      } else {
        for (std::string& literal : literals) words.push_back(shell_quoted(literal));
      }
    }
    keyword = other = false;
    literals.clear();
  };
  for (; at < tokens.size(); ++at) {
    const MesonToken& token = tokens[at];
    if (depth == 0 && (is_punct(token, close) || is_punct(token, ','))) {
      end_argument();
      if (is_punct(token, close)) {
        ++at;
        break;
      }
      continue;
    }
    if (is_punct(token, '(') || is_punct(token, '[') || is_punct(token, '{')) ++depth;
    if (is_punct(token, ')') || is_punct(token, ']') || is_punct(token, '}')) --depth;
    if (depth == 0 && is_punct(token, ':')) keyword = true;
    // An array of plain literals still counts as literals, so `['cc', '-c']` gives two words.
    // Something like `files('a.c')` or `'a' + b` makes the whole argument a single expansion.
    if (token.kind == MesonToken::kString) {
      literals.push_back(token.text);
    } else if (!is_punct(token, '[') && !is_punct(token, ']') &&
               !(depth == 1 && is_punct(token, ','))) {
      other = true;
    }
  }
  std::string line;
  for (const std::string& word : words) {
    if (!line.empty()) line += ' ';
    line += word;
  }
  return line;
}

}  // namespace

std::string makefile_shell_lines(std::string_view text) {
  std::string lines;
  for (std::string_view line : text_lines(text)) {
    if (line.starts_with('\t')) {
      // Blanks and marks are stripped together, so "\t@- cc a.c" gives "cc a.c". A line of nothing
      // else becomes an empty line, as min turns npos into the line's length.
      line.remove_prefix(std::min(line.find_first_not_of("\t @+-"), line.size()));
      lines.append(line).append("\n");
      continue;
    }
    // The search resumes one character on, not behind the call, so a `$(shell …)` nested in
    // another gives a line of its own as well.
    for (std::size_t at = line.find("$(shell "); at != std::string_view::npos;
         at = line.find("$(shell ", at + 1)) {
      const std::size_t inner = at + 8;
      lines.append(line.substr(inner, substitution_end(line, inner) - inner)).append("\n");
    }
    if (const std::optional<std::string_view> recipe = inline_recipe(line)) {
      std::string_view command = text::trim(*recipe);
      command.remove_prefix(std::min(command.find_first_not_of("@+-"), command.size()));
      lines.append(command).append("\n");
    }
  }
  return lines;
}

std::vector<std::string> ninja_command_lines(std::string_view text) {
  NinjaScope file;
  std::map<std::string, NinjaScope> rules;
  std::vector<NinjaBuild> builds;
  NinjaScope* bindings = nullptr;  // the scope indented lines bind in
  bool expand_now = false;         // a statement's bindings are expanded where they stand
  const auto file_lookup = [&](std::string_view name) -> std::optional<std::string> {
    const auto found = file.find(name);
    if (found == file.end()) return std::nullopt;
    return found->second;
  };
  for (const std::string& line : ninja_lines(text)) {
    const std::string_view trimmed = text::trim(line);
    if (trimmed.empty() || trimmed.starts_with('#')) continue;
    // Indentation is tested on `line`, since `trimmed` has lost it; ninja_lines keeps the leading
    // blanks of a line's first piece, which tell a binding from a new statement.
    if (line.starts_with(' ') || line.starts_with('\t')) {
      if (bindings == nullptr) continue;
      if (auto binding = ninja_binding(trimmed)) {
        (*bindings)[binding->first] =
            expand_now ? ninja_expand(binding->second, file_lookup) : binding->second;
      }
      continue;
    }
    // Cleared at each unindented line, before another statement can grow `builds` and move its
    // elements, so the pointer does not dangle. Indented lines under a statement that sets no
    // scope, such as `pool`, are then skipped.
    bindings = nullptr;
    if (trimmed.starts_with("rule ")) {
      bindings = &rules[std::string(text::trim(trimmed.substr(5)))];
      expand_now = false;  // a rule's bindings are expanded where it is used
    } else if (trimmed.starts_with("build ")) {
      const std::string_view rest = trimmed.substr(6);
      std::size_t colon = 0;
      // A colon escaped as "$:" belongs to a path: in `build c$:/out: cc in` the colon at index 2
      // is passed over and the one at index 7 divides outputs from rule.
      while ((colon = rest.find(':', colon)) != std::string_view::npos && colon > 0 &&
             rest[colon - 1] == '$') {
        ++colon;
      }
      if (colon == std::string_view::npos) continue;
      NinjaBuild build;
      build.outputs = ninja_paths(rest.substr(0, colon), file);
      // Cuts the implicit outputs, which `$out` does not hold: `build a.o | a.d: cc a.c` leaves
      // a.o alone.
      build.outputs.erase(std::find(build.outputs.begin(), build.outputs.end(), "|"),
                          build.outputs.end());
      std::vector<std::string> after = ninja_paths(rest.substr(colon + 1), file);
      if (after.empty()) continue;
      build.rule = after.front();
      // The first word after the colon is the rule, and the explicit inputs end at the first
      // separator: `link a.o b.o | lib.a || gen` gives a.o and b.o for `$in`.
      for (std::size_t i = 1;
           i < after.size() && after[i] != "|" && after[i] != "||" && after[i] != "|@"; ++i) {
        build.inputs.push_back(after[i]);
      }
      builds.push_back(std::move(build));
      // Taken after the move into `builds`, since the indented lines must bind in the stored
      // statement.
      bindings = &builds.back().bindings;
      expand_now = true;
    } else if (!trimmed.starts_with("default ") && !trimmed.starts_with("pool ") &&
               !trimmed.starts_with("include ") && !trimmed.starts_with("subninja ")) {
      if (auto binding = ninja_binding(trimmed)) {
        // Expanded where it stands: after `a = 1`, `b = $a` and `a = 2`, b is still "1".
        file[binding->first] = ninja_expand(binding->second, file_lookup);
      }
    }
  }
  std::vector<std::string> commands;
  for (const NinjaBuild& build : builds) {
    if (std::optional<std::string> command = ninja_command(build, rules, file)) {
      commands.push_back(std::move(*command));
    }
  }
  return commands;
}

std::optional<std::vector<std::string>> package_scripts(std::string_view text,
                                                        std::span<const std::string> names) {
  PackageManifest manifest;
  try {
    manifest = json::read_lenient<PackageManifest>(text);
  } catch (const std::exception&) {
    return std::nullopt;  // no JSON: npm refuses it, and its scripts are not known
  }
  std::vector<std::string> scripts;
  // A name the manifest lacks is passed over, so the result may be shorter than `names`; an empty
  // list means none was found, not that the text was unreadable.
  for (const std::string& name : names) {
    const auto found = manifest.scripts.find(name);
    if (found != manifest.scripts.end()) scripts.push_back(found->second);
  }
  return scripts;
}

std::vector<std::string> tox_command_lines(std::string_view text) {
  std::vector<std::string> lines;
  bool in_environment = false;
  bool in_commands = false;
  for (const std::string_view line : text_lines(text)) {
    const std::string_view trimmed = text::trim(line);
    if (trimmed.starts_with('[')) {
      // The prefix matches `[testenv]` as well as a named section such as `[testenv:py]`. A new
      // header also ends the command list, so indented lines below it are not added to the old
      // one.
      in_environment = trimmed.starts_with("[testenv");
      in_commands = false;
      continue;
    }
    // Leaves in_commands as it is, so a blank line or a comment within a command list does not end
    // it.
    if (trimmed.empty() || trimmed.starts_with('#') || trimmed.starts_with(';')) continue;
    std::string_view command;
    if (line.starts_with(' ') || line.starts_with('\t')) {
      if (!in_commands) continue;
      command = trimmed;
    } else {
      const std::size_t equals = trimmed.find('=');
      const std::string_view key =
          text::trim(trimmed.substr(0, equals == std::string_view::npos ? 0 : equals));
      in_commands = in_environment && equals != std::string_view::npos &&
                    (key == "commands" || key == "commands_pre" || key == "commands_post");
      if (!in_commands) continue;
      command = text::trim(trimmed.substr(equals + 1));
    }
    command.remove_prefix(std::min(command.find_first_not_of("-!"), command.size()));
    // `commands =` with its commands on the lines below is empty itself and adds nothing; the
    // indented lines that follow are taken one by one.
    if (!command.empty()) lines.push_back(tox_substituted(command));
  }
  return lines;
}

std::vector<std::string> meson_command_lines(std::string_view text) {
  const std::vector<MesonToken> tokens = meson_tokens(text);
  std::vector<std::string> lines;
  // Goes on token by token even through arguments already read, so a `run_command` nested in
  // another call is found too. This is why meson_words is handed the copy `from` and not `at`.
  for (std::size_t at = 0; at + 1 < tokens.size(); ++at) {
    const MesonToken& token = tokens[at];
    if (token.kind != MesonToken::kName) continue;
    if (token.text == "run_command" && is_punct(tokens[at + 1], '(')) {
      std::size_t from = at + 2;
      lines.push_back(meson_words(tokens, from, ')'));
    } else if (token.text == "command" && is_punct(tokens[at + 1], ':') && at + 2 < tokens.size()) {
      std::size_t from = at + 2;
      if (is_punct(tokens[from], '[')) {
        ++from;
        lines.push_back(meson_words(tokens, from, ']'));
      } else if (tokens[from].kind == MesonToken::kString) {
        lines.push_back(shell_quoted(tokens[from].text));
      } else {
        // The command is held by a variable or an expression, so the program itself is unknown.
        lines.push_back("\"${meson_value}\"");
      }
    }
  }
  return lines;
}

}  // namespace quenlow::services::command_safety
