/*
 * Works out which files a piece of interpreter code would rewrite, add to, move or link, without
 * running it. code_file_effects picks the reader by language: awk, Expect and Emacs Lisp have
 * scanners of their own, while the other languages have their calls read and matched against a
 * table that says which arguments are paths and how the mode is judged. The scanners and the table
 * lead to one FileJudge, which gathers the effects and puts paths that are not literals into the
 * caller's `computed` list. The CheckContext is shared as well: links and some awk outputs are
 * noted in it, so the order in which calls are judged matters. A call that runs a command is
 * reported with the whole code as its subject, as is a Tcl deletion, because no single path
 * describes it.
 */
#include "services/command_safety/code_file_writes.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "services/command_safety/code_calls.h"
#include "support/text/trim.h"

namespace quenlow::services::command_safety {
namespace {

// How a call's mode decides whether it rewrites its file.
enum class OpenRule {
  kAlways,        // every call rewrites (write_text, truncate, rename, copy)
  kMode,          // a mode with "w" or "+" (PHP's "c" too); without one it reads
  kFlags,         // O_TRUNC, or O_WRONLY / O_RDWR without O_APPEND
  kUnlessAppend,  // rewrites unless told to append ('a' flag, FILE_APPEND, append = TRUE)
  kPerlOpen,      // Perl's open with its mode in the second argument or in front of the path
  kRubyOpen,      // Kernel#open: "|cmd" runs a command, else as kMode
  kOverwrite,     // R's file.copy: only with overwrite = TRUE
  kAppend,        // every call adds to its file (appendFileSync)
  kSymbolicLink,  // a link at the second path to the first, relative to the link's folder
  kHardLink,      // the same, relative to the folder the code runs in
};

// One row of the call table. A position of -1 means that no positional argument holds the value,
// so it can be found only by its key; with an empty key as well, the slot is unused.
struct WriteSpec {
  Language language;
  std::string_view name;
  // The receivers the call may have, separated by blanks: "-" for none, "*" for any.
  std::string_view receivers;
  // With two slots in use the meaning depends on the rule: source and destination for a move,
  // target and link for a link.
  std::array<int, 2> paths = {-1, -1};  // argument positions of the files; the first may move
  std::array<std::string_view, 2> path_keys = {};
  OpenRule rule = OpenRule::kAlways;
  int mode = -1;  // argument position of the mode
  std::string_view mode_key = {};
  bool moves = false;  // the first path leaves its place (rename, move)
};

// A call that rewrites the file of argument `path` (or keyword `key`).
constexpr WriteSpec writes(Language language, std::string_view name, std::string_view receivers,
                           int path = 0, std::string_view key = {},
                           OpenRule rule = OpenRule::kAlways) {
  // Fields left out keep their defaults, so a row built here has no mode argument and moves
  // nothing.
  return {.language = language,
          .name = name,
          .receivers = receivers,
          .paths = {path, -1},
          .path_keys = {key, {}},
          .rule = rule};
}

// An open of the file of argument 0 (or `key`) that rewrites it with the mode of argument
// `mode` (or `mode_key`).
constexpr WriteSpec opens(Language language, std::string_view name, std::string_view receivers,
                          int mode, std::string_view mode_key = {}, OpenRule rule = OpenRule::kMode,
                          std::string_view key = {}) {
  return {.language = language,
          .name = name,
          .receivers = receivers,
          .paths = {0, -1},
          .path_keys = {key, {}},
          .rule = rule,
          .mode = mode,
          .mode_key = mode_key};
}

// A copy onto the file of argument 1.
constexpr WriteSpec copies(Language language, std::string_view name, std::string_view receivers) {
  // The source at argument 0 is left out on purpose: a copy reads it and leaves it as it was, so
  // there is nothing to report for it.
  return writes(language, name, receivers, 1);
}

// A rename or move: the file of argument 0 leaves its place, that of argument 1 is replaced.
constexpr WriteSpec moves(Language language, std::string_view name, std::string_view receivers,
                          std::array<std::string_view, 2> keys = {}) {
  // The rule stays kAlways, so judge_call reaches its loop over both paths; `moves` is what makes
  // the first one count as leaving its place.
  return {.language = language,
          .name = name,
          .receivers = receivers,
          .paths = {0, 1},
          .path_keys = keys,
          .moves = true};
}

// A link at the file of argument 1 to that of argument 0.
constexpr WriteSpec links(Language language, std::string_view name, std::string_view receivers,
                          OpenRule rule = OpenRule::kSymbolicLink) {
  return {
      .language = language, .name = name, .receivers = receivers, .paths = {0, 1}, .rule = rule};
}

// The first row that fits language, name and receiver is the one used, so rows that share a name
// must differ in their receivers. Python's `open` shows this: with no receiver, `io` or `codecs`
// it is judged by a mode text, with `os` by flags. Perl's open has no path position because
// read_perl_open picks its arguments itself. R's cat and save have none because their leading
// arguments are the things to write, and the file is given by name.
constexpr auto kWriteSpecs = std::to_array<WriteSpec>({
    opens(Language::kPython, "open", "- io codecs", 1, "mode", OpenRule::kMode, "file"),
    links(Language::kPython, "symlink", "os"),
    links(Language::kPython, "link", "os", OpenRule::kHardLink),
    links(Language::kPerl, "symlink", "-"),
    links(Language::kPerl, "link", "-", OpenRule::kHardLink),
    links(Language::kRuby, "symlink", "File"),
    links(Language::kRuby, "link", "File", OpenRule::kHardLink),
    links(Language::kRuby, "ln_s", "FileUtils"),
    links(Language::kRuby, "ln_sf", "FileUtils"),
    links(Language::kRuby, "ln", "FileUtils", OpenRule::kHardLink),
    links(Language::kNode, "symlink", "*"),
    links(Language::kNode, "symlinkSync", "*"),
    links(Language::kNode, "link", "*", OpenRule::kHardLink),
    links(Language::kNode, "linkSync", "*", OpenRule::kHardLink),
    links(Language::kPhp, "symlink", "-"),
    links(Language::kPhp, "link", "-", OpenRule::kHardLink),
    links(Language::kR, "file.symlink", "-"),
    links(Language::kR, "file.link", "-", OpenRule::kHardLink),
    opens(Language::kPython, "open", "os", 1, {}, OpenRule::kFlags),
    writes(Language::kPython, "truncate", "os"),
    moves(Language::kPython, "rename", "os"),
    moves(Language::kPython, "replace", "os"),
    moves(Language::kPython, "renames", "os"),
    copies(Language::kPython, "copy", "shutil"),
    copies(Language::kPython, "copy2", "shutil"),
    copies(Language::kPython, "copyfile", "shutil"),
    moves(Language::kPython, "move", "shutil"),
    writes(Language::kPerl, "open", "-", -1, {}, OpenRule::kPerlOpen),
    {.language = Language::kPerl,
     .name = "sysopen",
     .receivers = "-",
     .paths = {1, -1},
     .rule = OpenRule::kFlags,
     .mode = 2},
    writes(Language::kPerl, "truncate", "-"),
    moves(Language::kPerl, "rename", "-"),
    copies(Language::kPerl, "copy", "- Copy"),
    copies(Language::kPerl, "cp", "- Copy"),
    moves(Language::kPerl, "move", "- Copy"),
    moves(Language::kPerl, "mv", "- Copy"),
    writes(Language::kRuby, "write", "File IO"),
    writes(Language::kRuby, "binwrite", "File IO"),
    opens(Language::kRuby, "open", "File IO", 1, "mode"),
    opens(Language::kRuby, "new", "File", 1, "mode"),
    opens(Language::kRuby, "open", "- Kernel URI", 1, "mode", OpenRule::kRubyOpen),
    writes(Language::kRuby, "truncate", "File"),
    moves(Language::kRuby, "rename", "File"),
    copies(Language::kRuby, "cp", "FileUtils"),
    copies(Language::kRuby, "copy", "FileUtils"),
    copies(Language::kRuby, "copy_file", "FileUtils"),
    copies(Language::kRuby, "install", "FileUtils"),
    moves(Language::kRuby, "mv", "FileUtils"),
    moves(Language::kRuby, "move", "FileUtils"),
    writes(Language::kNode, "writeFile", "*", 0, {}, OpenRule::kUnlessAppend),
    writes(Language::kNode, "appendFile", "*", 0, {}, OpenRule::kAppend),
    writes(Language::kNode, "appendFileSync", "*", 0, {}, OpenRule::kAppend),
    writes(Language::kNode, "writeFileSync", "*", 0, {}, OpenRule::kUnlessAppend),
    writes(Language::kNode, "createWriteStream", "*", 0, {}, OpenRule::kUnlessAppend),
    writes(Language::kNode, "truncate", "*"),
    writes(Language::kNode, "truncateSync", "*"),
    opens(Language::kNode, "open", "*", 1),
    opens(Language::kNode, "openSync", "*", 1),
    copies(Language::kNode, "copyFile", "*"),
    copies(Language::kNode, "copyFileSync", "*"),
    copies(Language::kNode, "cp", "*"),
    copies(Language::kNode, "cpSync", "*"),
    moves(Language::kNode, "rename", "*"),
    moves(Language::kNode, "renameSync", "*"),
    writes(Language::kNode, "write", "Bun"),
    writes(Language::kPhp, "file_put_contents", "-", 0, {}, OpenRule::kUnlessAppend),
    opens(Language::kPhp, "fopen", "-", 1),
    copies(Language::kPhp, "copy", "-"),
    moves(Language::kPhp, "rename", "-"),
    opens(Language::kLua, "open", "io", 1),
    writes(Language::kLua, "output", "io"),
    moves(Language::kLua, "rename", "os"),
    writes(Language::kR, "writeLines", "-", 1, "con"),
    writes(Language::kR, "write", "-", 1, "file", OpenRule::kUnlessAppend),
    writes(Language::kR, "cat", "-", -1, "file", OpenRule::kUnlessAppend),
    writes(Language::kR, "write.csv", "-", 1, "file"),
    writes(Language::kR, "write.csv2", "-", 1, "file"),
    writes(Language::kR, "write.table", "-", 1, "file", OpenRule::kUnlessAppend),
    writes(Language::kR, "saveRDS", "-", 1, "file"),
    writes(Language::kR, "save", "-", -1, "file"),
    writes(Language::kR, "sink", "-", 0, "file", OpenRule::kUnlessAppend),
    writes(Language::kR, "file.create", "-"),
    opens(Language::kR, "file", "-", 1, "open", OpenRule::kMode, "description"),
    moves(Language::kR, "file.rename", "-", {"from", "to"}),
    writes(Language::kR, "file.copy", "-", 1, "to", OpenRule::kOverwrite),
});

// The argument at `position`, or the one named `key`.
const CodeArgument* argument_at(const CodeCall& call, int position, std::string_view key) {
  // The key is tried before the position. An empty key must not be searched for: positional
  // arguments have an empty key too, so the first of them would match.
  if (!key.empty()) {
    for (const CodeArgument& arg : call.args) {
      if (arg.key == key) return &arg;
    }
  }
  // A row with position -1 ends here when its key was not given, for example R's cat without
  // `file`, which prints to the console.
  if (position < 0) return nullptr;
  int index = 0;
  for (const CodeArgument& arg : call.args) {
    // Named arguments do not take up a position. In `write(x, append = TRUE, "out.txt")` position
    // 1 is "out.txt", not the `append` argument.
    if (!arg.key.empty()) continue;
    if (index++ == position) return &arg;
  }
  return nullptr;
}

// True when a mode text opens for writing without appending; none when the mode is not a
// literal.
std::optional<bool> mode_rewrites(const CodeArgument* mode, Language language) {
  if (mode == nullptr) return false;  // the default reads
  // A mode the code computes is kept apart from one that reads, so the caller decides what to make
  // of it; both callers here turn it into false with value_or.
  if (!mode->literal) return std::nullopt;
  const std::string_view text = *mode->literal;
  // "+" counts although "r+" does not empty the file: the code may still write over what is there.
  // PHP's "c" is counted below for the same reason, as it opens for writing without truncating.
  if (text.find_first_of("w+") != std::string_view::npos) return true;
  return language == Language::kPhp && text.find('c') != std::string_view::npos;
}

// Looks for the flag names in the argument's text, so a prefix such as `os.` or `fs.` and the
// order of the flags make no difference. O_TRUNC alone is enough; `O_WRONLY | O_CREAT` rewrites
// too, while `O_WRONLY | O_APPEND` does not.
bool flags_rewrite(const CodeArgument* flags) {
  if (flags == nullptr) return false;
  const std::string_view text = flags->text;
  if (text.find("O_TRUNC") != std::string_view::npos) return true;
  const bool writes = text.find("O_WRONLY") != std::string_view::npos ||
                      text.find("O_RDWR") != std::string_view::npos;
  return writes && text.find("O_APPEND") == std::string_view::npos;
}

// True when a mode text opens for appending ("a", "ab", "a+").
bool mode_appends(const CodeArgument* mode) {
  return mode != nullptr && mode->literal && mode->literal->find('a') != std::string::npos;
}

// Needs write access beside O_APPEND. With O_TRUNC added, both this and flags_rewrite are true,
// and judge_call then reports the stronger effect, a rewrite.
bool flags_append(const CodeArgument* flags) {
  if (flags == nullptr) return false;
  const std::string_view text = flags->text;
  return text.find("O_APPEND") != std::string_view::npos &&
         (text.find("O_WRONLY") != std::string_view::npos ||
          text.find("O_RDWR") != std::string_view::npos);
}

// Tries every argument instead of one position. FILE_APPEND is searched for inside the text, so
// that `FILE_APPEND | LOCK_EX` is found as well; R's `append` must be spelled TRUE or T.
bool appends(const CodeCall& call) {
  return std::any_of(call.args.begin(), call.args.end(), [](const CodeArgument& arg) {
    if (arg.text.find("FILE_APPEND") != std::string_view::npos) return true;
    if (arg.key == "append") return arg.text == "TRUE" || arg.text == "T";
    return arg.literal && (*arg.literal == "a" || *arg.literal == "a+" || *arg.literal == "as" ||
                           *arg.literal == "as+");
  });
}

// Perl's open: the files it truncates or replaces, or none when it runs a command.
struct PerlOpen {
  // Set from the mode alone, apart from `path`, so judge_call can report a command even when no
  // file is named.
  bool runs = false;
  bool appends = false;  // ">>": the path is added to, not truncated
  std::optional<std::string> path;
  std::optional<std::string> computed;  // the path's code when it is no literal
};

// Reads both forms of Perl's open. With three arguments or more the second is the mode and the
// third the path: `open(F, '>', "out")`. With two, the mode stands in front of the path: `">>
// log"` gives appends = true and, once the leading signs and blanks are gone, the path "log". When
// the second argument is missing or no literal, the result stays empty.
PerlOpen read_perl_open(const CodeCall& call) {
  PerlOpen open;
  // ">>" also passes this test because it starts with ">"; `appends` is what tells the two apart
  // later. A plain "<" fails it, so files that are read leave `path` empty.
  const auto writes = [](std::string_view mode) {  // ">>" appends
    return mode.starts_with("+<") || mode.starts_with('>') || mode.starts_with("+>");
  };
  const CodeArgument* second = argument_at(call, 1, {});
  if (second == nullptr || !second->literal) return open;
  const std::string_view spec = text::trim(*second->literal);
  open.appends = spec.starts_with(">>") || spec.starts_with("+>>");
  if (call.args.size() >= 3) {
    // Both "|-" (write to a command) and "-|" (read from one) run a program, so a bar anywhere in
    // the mode counts.
    open.runs = spec.find('|') != std::string_view::npos;
    const CodeArgument* third = argument_at(call, 2, {});
    if (writes(spec) && third != nullptr && third->literal) open.path = *third->literal;
    if (writes(spec) && third != nullptr && !third->literal) {
      open.computed = std::string(third->text);
    }
    return open;
  }
  // In the two-argument form the bar's side gives the direction: "|cmd" feeds the command and
  // "cmd|" reads from it. Both run it.
  open.runs = spec.starts_with('|') || spec.ends_with('|');
  if (writes(spec)) {
    open.path = std::string(text::trim(spec.substr(spec.find_first_not_of("+<>"))));
  }
  return open;
}

// Collects the outcome of one code_file_effects call. It owns `effects`, which are moved out at
// the end, but only refers to the caller's context and `computed` list, so both must outlive it.
struct FileJudge {
  CheckContext& context;
  std::vector<std::string>& computed;
  Effects effects = {};

  void written(std::string_view path, EffectKind kind) {
    append(effects, rewritten(path, kind, EffectClass::kOutsidePath, "code", context));
  }
  // A write whose path the code computes: `text` as the code holds it.
  void written_computed(std::string_view text) { computed.emplace_back(text::trim(text)); }
  // A link made at `link` to `target` (none: not a literal): what the code and the line do
  // through it afterwards lands where it leads.
  void linked(const CodeArgument* target, const CodeArgument* link, LinkKind kind) {
    // The link's path decides how far this goes: without one nothing is recorded, and a computed
    // one is passed on as text with no link noted, since there is no path to note it under.
    if (link == nullptr) return;
    if (!link->literal) {
      written_computed(link->text);
      return;
    }
    // Creating the link is itself a write at its path. It is judged before note_link is called, so
    // that this write is judged while the context does not yet hold the new link.
    written(*link->literal, EffectKind::kWrites);
    // A target that is no literal is still noted, as none, so that the link is on record although
    // where it leads is unknown.
    const bool known = target != nullptr && target->literal;
    note_link(resolved_path(*link->literal, context),
              known ? target->literal : std::optional<std::string>(), kind, context);
  }
};

// Handles methods called on a path object whose path is known. Returning true means the call is
// dealt with, even if its method writes nothing, and the caller then skips the table; false leaves
// the call to the table.
bool python_path_method(const CodeText& text, const CodeCall& call, FileJudge& judge) {
  const std::optional<std::string> path = path_receiver(text, call);
  if (!path) return false;
  if (call.name == "write_text" || call.name == "write_bytes")
    judge.written(*path, EffectKind::kWrites);
  // The path is the receiver here, so the mode is argument 0, not argument 1 as with the built-in
  // open.
  if (call.name == "open" &&
      mode_rewrites(argument_at(call, 0, "mode"), Language::kPython).value_or(false)) {
    judge.written(*path, EffectKind::kWrites);
  }
  if (call.name == "symlink_to" || call.name == "hardlink_to") {
    // The roles are turned round compared with os.symlink: in `Path("l").symlink_to("t")` the
    // receiver "l" is the link and the argument "t" its target. The receiver is wrapped as a
    // literal argument so that linked() can serve both spellings.
    const CodeArgument link{.text = *path, .literal = *path};
    judge.linked(argument_at(call, 0, "target"), &link,
                 call.name == "symlink_to" ? LinkKind::kSymbolic : LinkKind::kHard);
  }
  // A rename touches two places: the receiver's file disappears from its path, and whatever stands
  // at the target gives way to it.
  if (call.name == "rename" || call.name == "replace") {
    judge.written(*path, EffectKind::kReplaces);
    const CodeArgument* target = argument_at(call, 0, "target");
    if (target != nullptr && target->literal)
      judge.written(*target->literal, EffectKind::kReplaces);
  }
  return true;
}

// Returns true when the call runs a command.
bool judge_call(const WriteSpec& spec, const CodeCall& call, FileJudge& judge) {
  if (spec.rule == OpenRule::kPerlOpen) {
    const PerlOpen open = read_perl_open(call);
    // Perl fills in "$" and "@" inside a string, so `">$dir/x"` names no fixed file. Its path goes
    // to `computed` as "$dir/x" instead of being judged as a file of that name.
    if (open.path && open.path->find_first_of("$@") != std::string::npos) {
      judge.written_computed(*open.path);  // an interpolated path
    } else if (open.path) {
      judge.written(*open.path, open.appends ? EffectKind::kAppends : EffectKind::kWrites);
    }
    if (open.computed) judge.written_computed(*open.computed);
    return open.runs;
  }
  if (spec.rule == OpenRule::kSymbolicLink || spec.rule == OpenRule::kHardLink) {
    judge.linked(argument_at(call, spec.paths[0], {}), argument_at(call, spec.paths[1], {}),
                 spec.rule == OpenRule::kSymbolicLink ? LinkKind::kSymbolic : LinkKind::kHard);
    return false;
  }
  if (spec.rule == OpenRule::kRubyOpen) {
    const CodeArgument* first = argument_at(call, 0, {});
    // Ruby's Kernel#open runs what follows a leading bar, so no file is involved and the mode is
    // not looked at. Otherwise the call goes on to the same mode test as File.open.
    if (first != nullptr && first->literal && first->literal->starts_with('|')) return true;
  }
  // The switch settles two flags. `adds` without `rewrites` is an append, `rewrites` wins when
  // both are set, and neither means that the call only reads, or does nothing to an existing file,
  // and is not reported.
  bool rewrites = true;
  bool adds = false;  // the file is opened to be added to
  switch (spec.rule) {
    case OpenRule::kMode:
    case OpenRule::kRubyOpen: {
      const CodeArgument* mode = argument_at(call, spec.mode, spec.mode_key);
      rewrites = mode_rewrites(mode, spec.language).value_or(false);
      adds = mode_appends(mode);
      break;
    }
    case OpenRule::kFlags:
      rewrites = flags_rewrite(argument_at(call, spec.mode, {}));
      adds = flags_append(argument_at(call, spec.mode, {}));
      break;
    case OpenRule::kUnlessAppend:
      adds = appends(call);
      rewrites = !adds;
      break;
    case OpenRule::kAppend:
      adds = true;
      rewrites = false;
      break;
    case OpenRule::kOverwrite: {
      // file.copy leaves an existing destination alone by default, so a missing `overwrite` means
      // no rewrite. Position -1 makes the lookup go by name only.
      const CodeArgument* overwrite = argument_at(call, -1, "overwrite");
      rewrites = overwrite != nullptr && (overwrite->text == "TRUE" || overwrite->text == "T");
      break;
    }
    // Reached by kAlways, which keeps `rewrites` true. Perl's open and the two link rules have
    // already returned above.
    default:
      break;
  }
  if (adds && !rewrites) {
    const CodeArgument* path = argument_at(call, spec.paths[0], spec.path_keys[0]);
    if (path != nullptr && path->literal) judge.written(*path->literal, EffectKind::kAppends);
    return false;
  }
  if (!rewrites) return false;
  // An unused slot has position -1 and an empty key, so its lookup gives null and it is skipped.
  // For `os.rename("a", "b")` slot 0 reports "a" as kReplaces and slot 1 reports "b" as kWrites;
  // for a copy, slot 0 holds the destination and slot 1 is empty.
  for (std::size_t k = 0; k < spec.paths.size(); ++k) {
    const CodeArgument* path = argument_at(call, spec.paths[k], spec.path_keys[k]);
    if (path != nullptr && !path->literal) judge.written_computed(path->text);
    if (path == nullptr || !path->literal) continue;
    judge.written(*path->literal,
                  spec.moves && k == 0 ? EffectKind::kReplaces : EffectKind::kWrites);
  }
  return false;
}

// awk's `print … > "file"` and `printf … > "file"` (">>" appends, "|" pipes to a command and
// is judged as a shell elsewhere).
void judge_awk_output(const CodeText& text, FileJudge& judge) {
  // `literals` is looked up by offset in the skeleton, so `target` must stay an offset into this
  // same text and not into the original code.
  const std::string_view skeleton = text.skeleton;
  // The search also finds printf, whose last letter is passed over by the scan that follows.
  for (std::size_t at = skeleton.find("print"); at != std::string_view::npos;
       at = skeleton.find("print", at + 5)) {
    // A name character in front means that "print" is only part of a longer name: in `sprintf` it
    // is found at the "p" with "s" before it, and nothing is being output.
    if (at > 0 && is_code_name_char(Language::kAwk, skeleton[at - 1])) continue;
    int depth = 0;
    for (std::size_t i = at + 5; i < skeleton.size(); ++i) {
      const char c = skeleton[i];
      if (c == '(') ++depth;
      if (c == ')') --depth;
      if (depth == 0 && (c == ';' || c == '}' || c == '\n')) break;
      // Inside parentheses ">" is a comparison, so `print (a > b)` writes no file while `print(a)
      // > "out"` does. This is why depth is tracked and why the end of the statement is looked for
      // at depth 0 only.
      if (depth != 0 || c != '>') continue;
      const bool append = i + 1 < skeleton.size() && skeleton[i + 1] == '>';
      std::size_t target = i + (append ? 2 : 1);
      while (target < skeleton.size() && skeleton[target] == ' ') ++target;
      const auto literal = text.literals.find(target);
      // Relies on a literal taking up two characters in the skeleton, so this is the first offset
      // behind it.
      std::size_t after = target + 2;
      while (after < skeleton.size() && skeleton[after] == ' ') ++after;
      // The literal is the full file name only if the statement or group ends right after it. In
      // `print > "out" n` more follows, and "out" would be just the start of the name.
      const bool alone = after >= skeleton.size() ||
                         std::string_view(";}\n)").find(skeleton[after]) != std::string_view::npos;
      if (literal != text.literals.end() && alone && !append) {
        judge.written(literal->second, EffectKind::kWrites);
      } else if (literal != text.literals.end()) {
        note_written_file(resolved_path(literal->second, judge.context), std::nullopt,
                          WriteMode::kReplace, judge.context);
      } else if (!append) {
        // The target is an expression: its text up to the end of the statement is passed on, so
        // for `print > dir;` that is "dir".
        std::size_t end = target;
        while (end < skeleton.size() &&
               std::string_view(";}\n").find(skeleton[end]) == std::string_view::npos) {
          ++end;
        }
        judge.written_computed(skeleton.substr(target, end - target));
      }
      // One redirection per print is enough; the outer loop goes on to the next print.
      break;
    }
  }
}

// The words of Tcl's commands: "file delete …", "file rename A B", "file copy -force A B",
// "open PATH w". Returns true for a deletion.
bool judge_tcl(std::string_view code, FileJudge& judge) {
  // Works on the raw code, first cutting it into commands and words and then matching the words. A
  // bracket starts a new command, so `set f [open x w]` becomes {set, f}, {open, x, w} and an
  // empty one, and the nested open is seen like one at top level.
  std::vector<std::vector<std::string>> commands(1);
  std::string word;
  bool in_word = false;
  const auto end_word = [&] {
    // Tests `in_word` and not whether the word has text, because `""` and `{}` are words too;
    // dropping them would shift the positions of the words behind them.
    if (in_word) commands.back().push_back(word);
    word.clear();
    in_word = false;
  };
  for (std::size_t i = 0; i < code.size(); ++i) {
    const char c = code[i];
    if (c == '"' || c == '{') {
      const char close = c == '"' ? '"' : '}';
      int depth = 0;
      // Braces nest and quotes do not: `{a {b} c}` is the single word "a {b} c", since the inner
      // "}" is met at depth 1 and only lowers it.
      for (++i; i < code.size() && !(code[i] == close && depth == 0); ++i) {
        if (c == '{' && code[i] == '{') ++depth;
        if (c == '{' && code[i] == '}') --depth;
        // Drops the backslash and takes the next character as it is, so an escaped quote or brace
        // neither ends the word nor changes the depth.
        if (code[i] == '\\' && i + 1 < code.size()) ++i;
        word += code[i];
      }
      in_word = true;
    } else if (c == ' ' || c == '\t') {
      end_word();
    } else if (c == '\n' || c == ';' || c == '[' || c == ']') {
      end_word();
      // Separators next to each other leave empty commands behind, which is why the size is tested
      // below before a word is read.
      commands.emplace_back();
    } else {
      word += c;
      in_word = true;
    }
  }
  end_word();
  for (const std::vector<std::string>& words : commands) {
    // Leaves at once: the caller reports the whole code as destroying, and effects already found
    // for earlier commands are kept.
    if (words.size() >= 2 && words[0] == "file" && words[1] == "delete") return true;
    std::vector<std::string> operands;
    for (std::size_t i = 2; i < words.size(); ++i) {
      // Options are left out so that the paths keep their places: `file copy -force A B` gives the
      // operands A and B, with the destination last.
      if (!words[i].starts_with('-')) operands.push_back(words[i]);
    }
    if (words.size() >= 2 && words[0] == "file" && words[1] == "rename" && operands.size() >= 2) {
      judge.written(operands[0], EffectKind::kReplaces);
      judge.written(operands.back(), EffectKind::kReplaces);
    }
    // Without -force, Tcl's `file copy` refuses to replace an existing file, so only the forced
    // form counts as a rewrite.
    const bool forced = std::find(words.begin(), words.end(), "-force") != words.end();
    if (words.size() >= 2 && words[0] == "file" && words[1] == "copy" && forced &&
        operands.size() >= 2) {
      judge.written(operands.back(), EffectKind::kWrites);
    }
    // Needs a third word because Tcl's open reads by default. The mode may be short, as "w" or
    // "r+", or a list of flags such as `{WRONLY CREAT}`.
    if (words.size() >= 3 && words[0] == "open") {
      const std::string& mode = words[2];
      if (mode.find_first_of("w+") != std::string::npos ||
          mode.find("TRUNC") != std::string::npos || mode.find("WRONLY") != std::string::npos ||
          mode.find("RDWR") != std::string::npos) {
        judge.written(words[1], EffectKind::kWrites);
      }
    }
  }
  return false;
}

// Emacs Lisp: (write-region START END FILE …), (with-temp-file FILE …), (rename-file A B …),
// (copy-file A B t).
void judge_lisp(const CodeText& text, FileJudge& judge) {
  const std::string_view skeleton = text.skeleton;
  // Each opening parenthesis is tried as the start of a call, so nested forms are judged in their
  // own turn and the scan below needs to split just one level.
  for (std::size_t open = skeleton.find('('); open != std::string_view::npos;
       open = skeleton.find('(', open + 1)) {
    std::vector<std::size_t> words;  // offsets of the forms in the call, the head first
    int depth = 0;
    for (std::size_t i = open + 1; i < skeleton.size(); ++i) {
      const char c = skeleton[i];
      // A form starts at depth 0, right after the parenthesis or after a blank or newline. For
      // `(with-temp-file "out" (insert "x"))` that gives three offsets: the head, the string and
      // the inner list.
      if (depth == 0 && c != ' ' && c != '\n' && c != ')' &&
          (i == open + 1 || skeleton[i - 1] == ' ' || skeleton[i - 1] == '\n')) {
        words.push_back(i);
      }
      if (c == '"') {
        // Skips the string to its closing quote so that parentheses and blanks in it are not taken
        // for structure; a backslash takes the next character with it.
        for (++i; i < skeleton.size() && skeleton[i] != '"'; ++i) {
          if (skeleton[i] == '\\') ++i;
        }
        continue;
      }
      if (c == '(') ++depth;
      // The depth is compared before it is lowered: a ")" at depth 0 closes the call itself, a
      // deeper one just leaves an inner list.
      if (c == ')' && depth-- == 0) break;
    }
    if (words.empty()) continue;
    std::size_t head_end = words[0];
    while (head_end < skeleton.size() && is_code_name_char(Language::kEmacs, skeleton[head_end]))
      ++head_end;
    const std::string_view head = skeleton.substr(words[0], head_end - words[0]);
    // An argument is a literal only if one begins exactly at its offset. A variable or an inner
    // call gives none, and judge_at then reports nothing.
    const auto literal_at = [&](std::size_t index) -> std::optional<std::string> {
      if (index >= words.size()) return std::nullopt;
      const auto found = text.literals.find(words[index]);
      if (found == text.literals.end()) return std::nullopt;
      return found->second;
    };
    const auto judge_at = [&](std::size_t index, EffectKind kind) {
      if (const std::optional<std::string> path = literal_at(index)) judge.written(*path, kind);
    };
    // The indexes count the head as 0: in `(write-region nil nil "out")` the file is form 3.
    if (head == "write-region") judge_at(3, EffectKind::kWrites);
    if (head == "with-temp-file") judge_at(1, EffectKind::kWrites);
    if (head == "rename-file") {
      judge_at(1, EffectKind::kReplaces);
      judge_at(2, EffectKind::kReplaces);
    }
    // More than three forms means that the argument allowing an existing target is present;
    // without it Emacs signals an error instead of replacing the file.
    if (head == "copy-file" && words.size() > 3) judge_at(2, EffectKind::kWrites);
  }
}

}  // namespace

// Takes the code in two shapes: `text` with its literals set apart for most languages, and the raw
// `code` for Expect and for the effect that names the whole code. `computed` is added to and not
// cleared, so the caller can collect over several pieces of code.
Effects code_file_effects(Language language, const CodeText& text, std::string_view code,
                          CheckContext& context, std::vector<std::string>& computed) {
  FileJudge judge{context, computed};
  const Effect runs =
      effect(EffectKind::kDestroys, EffectClass::kInterpreterCode, std::string(text::trim(code)));
  if (language == Language::kAwk) {
    judge_awk_output(text, judge);
    // The explicit move is needed because a member of a local object is not moved on return by
    // itself; without it the effects would be copied.
    return std::move(judge.effects);
  }
  if (language == Language::kExpect) {
    if (judge_tcl(code, judge)) judge.effects.push_back(runs);
    return std::move(judge.effects);
  }
  if (language == Language::kEmacs) {
    judge_lisp(text, judge);
    return std::move(judge.effects);
  }
  for (const CodeCall& call : read_calls(language, text)) {
    // Path methods come before the table because they share names such as `open`, `rename` and
    // `replace` with its rows; the `continue` keeps such a call from being judged twice.
    if (language == Language::kPython && python_path_method(text, call, judge)) continue;
    for (const WriteSpec& spec : kWriteSpecs) {
      if (spec.language != language || spec.name != call.name ||
          !receiver_fits(spec.receivers, call.receiver)) {
        continue;
      }
      if (judge_call(spec, call, judge)) judge.effects.push_back(runs);
      // Stops at the first row that fits, so one call is judged by one rule.
      break;
    }
  }
  return std::move(judge.effects);
}

}  // namespace quenlow::services::command_safety
