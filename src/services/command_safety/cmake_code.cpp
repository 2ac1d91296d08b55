// CMake code read command by command: its arguments as CMake splits and expands them, the
// variables it sets at its top level put in, and for each command what it does to files and
// which programs it runs. A variable set inside a block (if, foreach, function, …) or handed to
// any other command may hold anything afterwards, so it is no longer known.
#include "services/command_safety/cmake_code.h"

#include <algorithm>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "services/command_safety/build_files.h"
#include "services/command_safety/command_words.h"
#include "support/text/case_map.h"

namespace quenlow::services::command_safety {
namespace {

namespace fs = std::filesystem;

// An argument as written, escapes resolved but variables not yet put in. CMakeRun::values turns it
// into one or more Value objects, and the two flags decide how.
struct CMakeArg {
  std::string text;
  bool quoted = false;   // "…" or a bracket argument: one argument, never split at ";"
  bool bracket = false;  // [[…]]: no variable is put in
};

struct CMakeCommand {
  std::string name;  // in lower case, as CMake matches command names
  std::vector<CMakeArg> args;
};

// Line breaks count as blanks, so a call's arguments may spread over several lines.
bool is_blank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool is_name_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// The length of a bracket opening "[=…=[" at `at`, or 0.
std::size_t bracket_open(std::string_view text, std::size_t at) {
  // skip_comment asks about the position after its "#", which can lie past the end, so the bound
  // is tested first.
  if (at >= text.size() || text[at] != '[') return 0;
  std::size_t i = at + 1;
  while (i < text.size() && text[i] == '=') ++i;
  // Counts both brackets and the signs between them: "[[" gives 2, "[==[" gives 4, and "[=x" gives
  // 0.
  return i < text.size() && text[i] == '[' ? i + 1 - at : 0;
}

// Reads a bracket's text from just past its opening of `open` characters; `at` ends past it.
std::string bracket_text(std::string_view text, std::size_t& at, std::size_t open) {
  // The closing bracket needs as many "=" as the opening one, which is `open` less its two
  // brackets: an opening "[==[" of 4 characters is closed by "]==]". A shorter "]]" inside is
  // plain text.
  const std::string close = "]" + std::string(open - 2, '=') + "]";
  const std::size_t end = std::min(text.find(close, at), text.size());
  std::string inside(text.substr(at, end - at));
  // CMake drops a line feed that directly follows the opening bracket.
  if (inside.starts_with('\n')) inside.erase(0, 1);
  at = std::min(end + close.size(), text.size());
  return inside;
}

// Skips a comment at `at` ("#…" to the line's end, or "#[[…]]").
void skip_comment(std::string_view text, std::size_t& at) {
  if (const std::size_t open = bracket_open(text, at + 1)) {
    at += 1 + open;
    // Called just to move `at` behind the comment; the text it returns is dropped.
    bracket_text(text, at, open);
    return;
  }
  at = std::min(text.find('\n', at), text.size());
}

// `at` stands on the opening quote and ends behind the closing one. When the quote is never closed
// it ends one past the text's size, so callers must test it with "<" before they read.
std::string quoted_argument(std::string_view text, std::size_t& at) {
  std::string out;
  for (++at; at < text.size() && text[at] != '"'; ++at) {
    if (text[at] != '\\' || at + 1 == text.size()) {
      out += text[at];
      continue;
    }
    const char next = text[++at];
    if (next == 'n') {
      out += '\n';
    } else if (next == 't') {
      // A backslash before a line feed falls through both branches and adds nothing, which joins
      // the two lines.
      out += '\t';
    } else if (next != '\n') {
      out += next;
    }
  }
  ++at;
  return out;
}

// Starts just past the command's "(" and leaves `at` behind the matching ")". Inner parentheses,
// as in `if((A OR B) AND C)`, are counted but not kept, so their contents join the one flat list.
std::vector<CMakeArg> command_arguments(std::string_view text, std::size_t& at) {
  std::vector<CMakeArg> args;
  int depth = 0;
  while (at < text.size()) {
    const char c = text[at];
    if (is_blank(c)) {
      ++at;
    } else if (c == '#') {
      skip_comment(text, at);
    } else if (c == ')') {
      ++at;
      // The test uses the depth before the decrement: at 0 this is the command's own ")" and
      // reading ends, otherwise it closes an inner "(".
      if (depth-- == 0) break;
    } else if (c == '(') {
      ++depth;
      ++at;
    } else if (c == '"') {
      args.push_back({.text = quoted_argument(text, at), .quoted = true});
    } else if (const std::size_t open = bracket_open(text, at)) {
      at += open;
      args.push_back({.text = bracket_text(text, at, open), .quoted = true, .bracket = true});
    } else {
      std::string word;
      // The branches above have taken the characters that stop this loop, so it consumes at least
      // one character and the outer loop moves on.
      while (at < text.size() && !is_blank(text[at]) && text[at] != '(' && text[at] != ')' &&
             text[at] != '#' && text[at] != '"') {
        if (text[at] == '\\' && at + 1 < text.size()) ++at;
        word += text[at++];
      }
      args.push_back({.text = std::move(word)});
    }
  }
  return args;
}

// Gives a flat list in the order of the text, with no block structure; judge follows the blocks by
// the commands' names. A name with no "(" behind it is dropped.
std::vector<CMakeCommand> read_commands(std::string_view text) {
  std::vector<CMakeCommand> commands;
  for (std::size_t at = 0; at < text.size();) {
    if (text[at] == '#') {
      skip_comment(text, at);
      continue;
    }
    if (!is_name_char(text[at])) {
      ++at;
      continue;
    }
    const std::size_t start = at;
    while (at < text.size() && is_name_char(text[at])) ++at;
    std::string name = text::to_ascii_lower(text.substr(start, at - start));
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
    if (at < text.size() && text[at] == '(') {
      ++at;
      commands.push_back({std::move(name), command_arguments(text, at)});
    }
  }
  return commands;
}

// A value as CMake has it once its variables are put in; not known when one of them is not.
struct Value {
  std::string text;
  // Holds for the value as a whole: one unknown variable anywhere in the text makes it false.
  bool known = true;
};

using Variables = std::map<std::string, std::string, std::less<>>;

// `text` with the variables `${NAME}` (also nested) put in from `variables`; one nobody set, or
// of the environment or cache, leaves it unknown.
Value expanded(std::string_view text, const Variables& variables) {
  Value out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const bool reference =
        text[i] == '$' && (text.substr(i, 2) == "${" || text.substr(i, 5) == "$ENV{" ||
                           text.substr(i, 7) == "$CACHE{");
    if (!reference) {
      out.text += text[i];
      continue;
    }
    // Next to the "$" for `${…}`, but further on for `$ENV{…}` and `$CACHE{…}`. The comparison
    // with i + 1 below uses this to keep those two from being looked up among the variables.
    const std::size_t open = text.find('{', i);
    std::size_t close = open + 1;
    // Finds the matching brace across nested references. In `${A_${B}}` the inner "{" raises the
    // depth, the first "}" lowers it again and the second ends the search; with B set to "x" the
    // name becomes "A_x".
    for (int depth = 0; close < text.size(); ++close) {
      if (text[close] == '{') ++depth;
      if (text[close] == '}' && depth-- == 0) break;
    }
    const Value name = expanded(text.substr(open + 1, close - open - 1), variables);
    const auto found = open == i + 1 && name.known ? variables.find(name.text) : variables.end();
    if (found != variables.end()) {
      out.text += found->second;
    } else {
      // The reference stays in the text as written, so that shell_word can show it to the shell as
      // an expansion.
      out.text += text.substr(i, close + 1 - i);
      out.known = false;
    }
    i = std::min(close, text.size());
  }
  return out;
}

// These lists are matched by names_one, one word at a time. `else` and `elseif` are in neither, as
// they do not change the depth.
constexpr std::string_view kBlockOpeners = "if foreach while function macro block";
constexpr std::string_view kBlockClosers =
    "endif endforeach endwhile endfunction endmacro endblock";
// by_keyword ends a COMMAND's words at the next word of this list; a keyword missing from it would
// be read as an argument of the program.
constexpr std::string_view kProcessKeywords =
    "COMMAND WORKING_DIRECTORY TIMEOUT RESULT_VARIABLE RESULTS_VARIABLE OUTPUT_VARIABLE "
    "ERROR_VARIABLE INPUT_FILE OUTPUT_FILE ERROR_FILE OUTPUT_QUIET ERROR_QUIET COMMAND_ECHO "
    "OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_STRIP_TRAILING_WHITESPACE ENCODING "
    "ECHO_OUTPUT_VARIABLE ECHO_ERROR_VARIABLE COMMAND_ERROR_IS_FATAL";
constexpr std::string_view kCustomKeywords =
    "OUTPUT COMMAND MAIN_DEPENDENCY DEPENDS BYPRODUCTS IMPLICIT_DEPENDS WORKING_DIRECTORY COMMENT "
    "DEPFILE JOB_POOL JOB_SERVER_AWARE VERBATIM APPEND USES_TERMINAL COMMAND_EXPAND_LISTS "
    "DEPENDS_EXPLICIT_ONLY CODEGEN TARGET PRE_BUILD PRE_LINK POST_BUILD SOURCES ALL";
constexpr std::string_view kTestKeywords = "NAME COMMAND CONFIGURATIONS WORKING_DIRECTORY";
// The file() uses that only read or compute.
constexpr std::string_view kFileReads =
    "READ STRINGS GLOB GLOB_RECURSE SIZE MD5 SHA1 SHA224 SHA256 SHA384 SHA512 SHA3_224 SHA3_256 "
    "SHA3_384 SHA3_512 TIMESTAMP READ_SYMLINK REAL_PATH RELATIVE_PATH TO_CMAKE_PATH "
    "TO_NATIVE_PATH UPLOAD LOCK GET_RUNTIME_DEPENDENCIES READ_ELF";

// One keyword's values in a call that `keywords` divide (`COMMAND a b COMMAND c`).
struct KeywordValues {
  std::string keyword;  // empty for the values before the first keyword
  std::vector<Value> values;
};

std::vector<KeywordValues> by_keyword(const std::vector<Value>& args, std::string_view keywords) {
  // Begins with the group that has no keyword, so there is at least one group even for an empty
  // call. A repeated keyword opens a new group: `COMMAND a b COMMAND c` gives the empty group,
  // then a and b, then c.
  std::vector<KeywordValues> groups(1);
  for (const Value& arg : args) {
    // An argument of unknown value is not taken for a keyword; it joins the group that is open.
    if (arg.known && names_one(keywords, arg.text)) {
      groups.push_back({.keyword = arg.text, .values = {}});
    } else {
      groups.back().values.push_back(arg);
    }
  }
  return groups;
}

// `word` as a word of a shell line: quoted as it is when known, else in double quotes, so that
// the shell sees the expansion it holds.
std::string shell_word(const Value& word) {
  if (word.known) return shell_quoted(word.text);
  std::string out = "\"";
  for (const char c : word.text) {
    // The "$" is left unescaped on purpose, as the expansion must stay visible; the characters
    // escaped here would otherwise end the quotes or change what stands inside them.
    if (c == '"' || c == '\\' || c == '`') out += '\\';
    out += c;
  }
  return out + "\"";
}

std::string shell_line(std::span<const Value> words) {
  std::string line;
  for (const Value& word : words) {
    if (!line.empty()) line += ' ';
    line += shell_word(word);
  }
  return line;
}

// Judges a text command by command and gathers the effects. The known variables, the block depth
// and the effects carry on from one command to the next, and into included files, so commands must
// be judged in their order. Call run first, then take_effects.
class CMakeRun {
 public:
  CMakeRun(const CMakeFolders& folders, const CheckContext& context)
      : local_(context.nested()), binary_(folders.binary) {
    // Relative paths and the commands run are judged from the source folder unless a call names
    // another.
    local_.folder = folders.source;
    for (const std::string_view name : {"CMAKE_SOURCE_DIR", "CMAKE_CURRENT_SOURCE_DIR",
                                        "CMAKE_CURRENT_LIST_DIR", "PROJECT_SOURCE_DIR"}) {
      // With no folder given the variable stays unset, so a path built from it counts as unknown
      // instead of being taken as empty.
      if (folders.source) variables_[std::string(name)] = folders.source->string();
    }
    for (const std::string_view name :
         {"CMAKE_BINARY_DIR", "CMAKE_CURRENT_BINARY_DIR", "PROJECT_BINARY_DIR"}) {
      if (folders.binary) variables_[std::string(name)] = folders.binary->string();
    }
    // Bare program names, so that `${CMAKE_COMMAND} -E …` reaches line_effects as a plain `cmake`
    // line.
    variables_["CMAKE_COMMAND"] = "cmake";
    variables_["CMAKE_CTEST_COMMAND"] = "ctest";
    variables_["CMAKE_CPACK_COMMAND"] = "cpack";
  }

  // Reads `text`, a file of CMake code or one it includes.
  void run(std::string_view text) {
    // include_call raises the depth around each file it reads, so files that include each other
    // end here, with an effect that says so.
    if (local_.depth > kMaxNesting) {
      effects_.push_back(effect(EffectKind::kRunsUnseen, EffectClass::kTooDeep, "include(…)"));
      return;
    }
    for (const CMakeCommand& command : read_commands(text)) judge(command);
  }

  // Moves the effects out, so it is meant to be called once, after the last run.
  Effects take_effects() { return std::move(effects_); }

 private:
  // The arguments of `command` as it gets them: variables put in, unquoted ones split at ";".
  std::vector<Value> values(const CMakeCommand& command) const {
    std::vector<Value> out;
    for (const CMakeArg& arg : command.args) {
      const Value value = arg.bracket ? Value{arg.text} : expanded(arg.text, variables_);
      if (arg.quoted) {
        out.push_back(value);
        continue;
      }
      // `a;;b` gives a and b: empty pieces are dropped, and an unquoted argument that expands to
      // nothing gives no value. Each piece inherits `known` from the whole, since the unknown part
      // may reach into any of them.
      for (std::size_t start = 0; start <= value.text.size();) {
        const std::size_t end = std::min(value.text.find(';', start), value.text.size());
        if (end > start) out.push_back({value.text.substr(start, end - start), value.known});
        start = end + 1;
      }
    }
    return out;
  }

  // The call as written, before variables are put in and without quotes or brackets; it goes along
  // with an effect to show where it comes from.
  std::string words(const CMakeCommand& command) const {
    std::string out = command.name + "(";
    for (const CMakeArg& arg : command.args) {
      if (out.back() != '(') out += ' ';
      out += arg.text;
    }
    return out + ")";
  }

  void on_path(EffectKind kind, const Value& path, const std::string& words, bool folder = false,
               const std::optional<fs::path>& base = std::nullopt) {
    CheckContext& context = local_;
    const std::optional<fs::path> before = context.folder;
    // The folder is swapped for this one path and put back below, because local_ also serves the
    // commands that follow.
    if (base) context.folder = base;
    const ShellWord word{path.text, path.text, !path.known};
    effects_.push_back(
        path_effect(kind, spot_of(word, context, folder), EffectClass::kInterpreterCode, words));
    context.folder = before;
  }

  // Runs `command` (its first word the program) in `folder` (none: the current source folder).
  void runs(std::span<const Value> command, const std::vector<Value>* folder, bool test) {
    if (command.empty()) return;
    std::string line = shell_line(command);
    // The folder goes into the line as a `cd`, so line_effects judges relative paths from there:
    // `COMMAND rm x WORKING_DIRECTORY sub` reads, quoting aside, as `cd sub && rm x`.
    if (folder != nullptr && !folder->empty())
      line = "cd " + shell_word(folder->front()) + " && " + line;
    Effects ran = line_effects(line, local_);
    // A test's effects keep the reasons line_effects gave them; the others are marked as coming
    // from interpreter code.
    append(effects_,
           test ? std::move(ran) : for_reason(EffectClass::kInterpreterCode, std::move(ran)));
  }

  // The COMMAND groups of a call, each run in its WORKING_DIRECTORY; `first` counts the values
  // before the first keyword as a command too (add_custom_target, the old add_test).
  void runs_commands(const std::vector<Value>& args, std::string_view keywords, bool first,
                     bool test) {
    const std::vector<KeywordValues> groups = by_keyword(args, keywords);
    const std::vector<Value>* folder = nullptr;
    // Looked up in a pass of its own, since WORKING_DIRECTORY may stand behind the commands it
    // applies to.
    for (const KeywordValues& group : groups) {
      if (group.keyword == "WORKING_DIRECTORY") folder = &group.values;
    }
    for (const KeywordValues& group : groups) {
      if (group.keyword == "COMMAND" || (first && group.keyword.empty())) {
        runs(group.values, folder, test);
      }
      // These two keywords occur in kProcessKeywords alone, so this concerns execute_process.
      if (group.keyword == "OUTPUT_FILE" || group.keyword == "ERROR_FILE") {
        for (const Value& file : group.values) on_path(EffectKind::kWrites, file, shell_line(args));
      }
    }
  }

  void file_call(const std::vector<Value>& args, const std::string& words) {
    if (args.empty()) return;
    const std::string_view use = args[0].text;
    const std::span<const Value> rest = std::span(args).subspan(1);
    const auto before = [&](std::string_view keyword) {
      const auto end = std::find_if(rest.begin(), rest.end(),
                                    [&](const Value& arg) { return names_one(keyword, arg.text); });
      return std::span(rest.begin(), end);
    };
    // The one value behind `keyword`, or null when the keyword is missing or is the last argument.
    const auto after = [&](std::string_view keyword) -> const Value* {
      const auto at = std::find_if(rest.begin(), rest.end(),
                                   [&](const Value& arg) { return arg.text == keyword; });
      return at == rest.end() || at + 1 == rest.end() ? nullptr : &*(at + 1);
    };
    if (use == "REMOVE" || use == "REMOVE_RECURSE") {
      // Recorded as destroying whatever the paths are; they are not looked at one by one.
      effects_.push_back(effect(EffectKind::kDestroys, EffectClass::kInterpreterCode, words));
    } else if (use == "WRITE" || use == "APPEND") {
      if (!rest.empty()) {
        // rest[0] is the file; what follows is its content and no path.
        on_path(use == "WRITE" ? EffectKind::kWrites : EffectKind::kAppends, rest[0], words);
      }
    } else if (use == "TOUCH" || use == "TOUCH_NOCREATE" || use == "MAKE_DIRECTORY") {
      for (const Value& path : rest) on_path(EffectKind::kWrites, path, words, true);
    } else if (use == "RENAME" || use == "COPY_FILE" || use == "CREATE_LINK") {
      if (rest.size() >= 2) {
        // A rename takes the source away, while a copy or a link leaves it in place, hence the two
        // kinds for the first path.
        on_path(use == "RENAME" ? EffectKind::kMoves : EffectKind::kReads, rest[0], words);
        on_path(EffectKind::kReplaces, rest[1], words);
      }
    } else if (use == "COPY" || use == "INSTALL") {
      if (const Value* destination = after("DESTINATION")) {
        on_path(EffectKind::kReplaces, *destination, words, true);
      }
    } else if (use == "CHMOD" || use == "CHMOD_RECURSE") {
      for (const Value& path : before("PERMISSIONS FILE_PERMISSIONS DIRECTORY_PERMISSIONS")) {
        on_path(EffectKind::kSetsAttributes, path, words);
      }
    } else if (use == "DOWNLOAD") {
      if (rest.size() >= 2) on_path(EffectKind::kWrites, rest[1], words);
    } else if (use == "GENERATE" || use == "CONFIGURE" || use == "ARCHIVE_CREATE") {
      if (const Value* output = after("OUTPUT")) on_path(EffectKind::kWrites, *output, words);
    } else if (use == "ARCHIVE_EXTRACT") {
      if (const Value* destination = after("DESTINATION")) {
        on_path(EffectKind::kWrites, *destination, words, true);
      }
    } else if (!names_one(kFileReads, use)) {
      // A use in neither the branches above nor kFileReads is recorded as unknown for each
      // argument, so one that is missing from these lists does not pass in silence.
      for (const Value& path : rest) on_path(EffectKind::kUnknown, path, words);
    }
  }

  // include(FILE): a file the line wrote is read as part of this code.
  void include_call(const Value& file) {
    // Runs the included text in this same object, because an included file shares its includer's
    // variables: what it sets is known to the commands after the include.
    const auto judge = [&](std::string_view text) {
      ++local_.depth;
      run(text);
      --local_.depth;
      return Effects{};  // what it does is already among this code's effects
    };
    // `include(x)` may name a file or a module, so the name is tried as it stands and then with
    // ".cmake"; the first one found is used.
    for (const std::string& name : {file.text, file.text + ".cmake"}) {
      const ShellWord word{name, name, !file.known};
      if (std::optional<Effects> run = written_script_effects(word, judge, local_)) {
        append(effects_, std::move(*run));
        return;
      }
    }
  }

  // Names of variables the command is given may be set by it: they are no longer known.
  void forget_named(const std::vector<Value>& args) {
    // Compares whole arguments after expansion: `string(REPLACE a b OUT "${IN}")` drops OUT, whose
    // name is given, but not IN, whose value is.
    for (const Value& arg : args) {
      if (const auto found = variables_.find(arg.text); found != variables_.end()) {
        variables_.erase(found);
      }
    }
  }

  void judge(const CMakeCommand& command) {
    const std::string& name = command.name;
    if (names_one(kBlockOpeners, name)) ++blocks_;
    if (names_one(kBlockClosers, name) && blocks_ > 0) --blocks_;
    // Comes after the block count, since closers such as `endif()` often have no arguments and
    // return on the next line.
    const std::vector<Value> args = values(command);
    if (args.empty()) return;
    if (name == "set" || name == "unset") {
      // The old value goes first, so that the variable is left unknown whenever no new value can
      // be stored.
      variables_.erase(args[0].text);
      if (name == "set" && blocks_ == 0 && args[0].known) set_variable(args);
      return;
    }
    if (name == "project" && args[0].known) {
      for (const std::string& variable :
           {std::string("PROJECT_NAME"), std::string("CMAKE_PROJECT_NAME")}) {
        variables_[variable] = args[0].text;
      }
      return;
    }
    if (name == "list" && args.size() >= 2 && args[0].text == "APPEND" && blocks_ == 0) {
      const auto found = variables_.find(args[1].text);
      // A variable that is not known stays so, as the values appended would be just a part of it.
      // Other uses of `list`, and APPEND inside a block, go on to forget_named, which drops the
      // variable.
      if (found == variables_.end()) return;
      for (std::size_t i = 2; i < args.size(); ++i) {
        if (!args[i].known) {
          variables_.erase(found);
          return;
        }
        found->second += (found->second.empty() ? "" : ";") + args[i].text;
      }
      return;
    }
    const std::string shown = words(command);
    if (name == "file") {
      file_call(args, shown);
    } else if (name == "configure_file" && args.size() >= 2) {
      // args[1] is the output, and CMake places a relative one under the build folder, not the
      // source folder.
      on_path(EffectKind::kWrites, args[1], shown, false, binary_);
    } else if (name == "execute_process") {
      runs_commands(args, kProcessKeywords, false, false);
    } else if (name == "exec_program") {
      std::vector<Value> command_words = {args[0]};
      const auto at = std::find_if(args.begin(), args.end(),
                                   [](const Value& arg) { return arg.text == "ARGS"; });
      for (auto it = at == args.end() ? at : at + 1;
           it != args.end() && !names_one("OUTPUT_VARIABLE RETURN_VALUE", it->text); ++it) {
        command_words.push_back(*it);
      }
      runs(command_words, nullptr, false);
    } else if (name == "add_custom_command") {
      runs_commands(args, kCustomKeywords, false, false);
    } else if (name == "add_custom_target") {
      std::vector<Value> rest(args.begin() + 1, args.end());
      // ALL is also in kCustomKeywords and would open a group of its own that swallows the
      // command. With it removed, `add_custom_target(docs ALL make html)` leaves `make html`
      // before the first keyword, where it is run.
      if (!rest.empty() && rest.front().text == "ALL") rest.erase(rest.begin());
      runs_commands(rest, kCustomKeywords, true, false);
    } else if (name == "add_test") {
      // The newer form `add_test(NAME t COMMAND c)` is divided by its keywords. The old form
      // `add_test(t c)` has the name first, which is dropped, and the rest is the command.
      const bool named = args[0].text == "NAME";
      std::vector<Value> rest(args.begin() + (named ? 0 : 1), args.end());
      runs_commands(rest, kTestKeywords, !named, true);
    } else if (name == "include") {
      include_call(args[0]);
    } else if (name == "cmake_language" && args[0].text == "EVAL" && args.size() > 2) {
      std::string code;
      for (std::size_t i = 2; i < args.size(); ++i) code += args[i].text + " ";
      run(code);
    } else if (name == "ctest_empty_binary_directory") {
      effects_.push_back(effect(EffectKind::kDestroys, EffectClass::kInterpreterCode, shown));
    }
    // Comes last, once the command has been judged; `set`, `unset`, `project` and the APPEND
    // handled above have returned before, having updated the variables themselves.
    forget_named(args);
  }

  // Relies on judge having erased the variable: returning early at an unknown part leaves it
  // unknown. `set(X a b CACHE STRING "doc")` stores "a;b", as CACHE ends the values.
  void set_variable(const std::vector<Value>& args) {
    std::string value;
    for (std::size_t i = 1; i < args.size(); ++i) {
      if (args[i].text == "CACHE" || args[i].text == "PARENT_SCOPE") break;
      if (!args[i].known) return;
      value += (value.empty() ? "" : ";") + args[i].text;
    }
    variables_[args[0].text] = std::move(value);
  }

  CheckContext local_;
  std::optional<fs::path> binary_;
  // Holds known values, already expanded; a name that is absent here counts as unknown, not as
  // empty.
  Variables variables_;
  int blocks_ = 0;  // how deep in if/foreach/function/… blocks the command stands
  Effects effects_;
};

}  // namespace

Effects cmake_code_effects(std::string_view text, const CMakeFolders& folders,
                           const CheckContext& context) {
  // A fresh run for each call, so no variable or effect carries over from one text to another.
  CMakeRun run(folders, context);
  run.run(text);
  return run.take_effects();
}

}  // namespace quenlow::services::command_safety
