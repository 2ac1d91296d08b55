// The pieces that the views and program checks of the dangerous-command check share: the
// context of a line, one program call, and the checks that report what each call does.
// Internal to the module.
#pragma once

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "services/command_safety/dangerous_command.h"
#include "services/command_safety/effect.h"
#include "services/command_safety/program_names.h"
#include "services/command_safety/shell_lexer.h"

namespace quenlow::services::command_safety {

// The files a line writes, by lexically normal path: the text each holds once written, none when
// that is not known.
using WrittenFiles = std::map<std::filesystem::path, std::optional<std::string>>;
// The files of the working folder whose text the line added to without knowing what they held:
// their WrittenFiles text is only what the line added.
using AmendedFiles = std::set<std::filesystem::path>;
// The links a line made, by lexically normal path: where each leads (none: not known).
using Links = std::map<std::filesystem::path, std::optional<std::filesystem::path>>;

// What the checks of one line share: where it runs, how deeply it is nested, where its relative
// paths start as its commands change folder, and what its commands wrote and pass on.
struct CheckContext {
  const CommandPlace& place;
  int depth = 0;
  // Relative to the working folder unless absolute; none once a `cd` went somewhere unknown.
  std::optional<std::filesystem::path> folder;
  // The folder before the last `cd` (`cd -`, $OLDPWD) and pushd's stack, none where not known.
  std::optional<std::filesystem::path> previous_folder = {};
  std::vector<std::optional<std::filesystem::path>> folder_stack = {};
  // Shared by the line and the scripts nested in it, so that a script one command writes and a
  // later one runs is judged by what it holds.
  std::shared_ptr<WrittenFiles> written = std::make_shared<WrittenFiles>();
  std::shared_ptr<AmendedFiles> amended = std::make_shared<AmendedFiles>();
  // Set once a command of the line stored a git setting that makes git run a program
  // (`git config core.pager …`): every later git command may run it.
  std::shared_ptr<bool> git_runs_programs = std::make_shared<bool>(false);
  // What a later command does through a link the line made lands where the link leads.
  std::shared_ptr<Links> links = std::make_shared<Links>();
  // The text the command before wrote into the pipe to the current one, when known.
  std::optional<std::string> piped_text = {};
  // The text the current command writes to its output, when known (echo, printf, cat <<EOF).
  std::optional<std::string> output = {};
  // When that text is not known: a path outside that the command was given, and so what the
  // names it writes (`find ../other`) may lie in; and the same of the command before the pipe.
  std::optional<ShellWord> output_from = {};
  std::optional<ShellWord> piped_from = {};
  bool output_piped = false;  // whether the current command's output goes down a pipe

  // The context of a script nested in this line (`sh -c …`, `$(…)`).
  CheckContext nested() const {
    return {.place = place,
            .depth = depth + 1,
            .folder = folder,
            .written = written,
            .amended = amended,
            .git_runs_programs = git_runs_programs,
            .links = links};
  }
};

// Nested scripts deeper than this are put to the user rather than looked into.
inline constexpr int kMaxNesting = 8;

// The context a line of `place` starts in.
CheckContext start_context(const CommandPlace& place);

// What `line`, a script nested in the checked line, does in either view; deeper than the limit
// it runs code nobody looked into.
Effects line_effects(std::string_view line, const CheckContext& context);
// True when what `line` does, nested where `context` stands, asks.
bool line_asks(std::string_view line, const CheckContext& context);

// `effects` with `reason` as the class each asks for: a check that runs a nested line for a
// reason of its own (a database client's shell command, a git setting's program).
Effects for_reason(EffectClass reason, Effects effects);

// True when `name` is exactly one of `names`.
inline bool is_exactly_one_of(std::span<const std::string_view> names, std::string_view name) {
  return std::ranges::find(names, name) != names.end();
}

// True when `name` is one of the blank-separated `names`.
bool names_one(std::string_view names, std::string_view name);
// True when `name` is `family` with a version or none ("python3.12", "perl5", "python").
bool of_family(std::string_view name, std::string_view family);
// The pieces of `text` between `separator`s, empty ones left out ("a:b" → a, b).
std::vector<std::string_view> split_list(std::string_view text, char separator);
// True when the glob `pattern` (*, ?, […]) matches `name`; "*" matches "/" too.
bool glob_matches(std::string_view pattern, std::string_view name);

// The rows of a table by each of the blank-separated program names of their `names`, in the
// table's order: built once, so that a call finds its program's rows without reading them all.
template <typename Row>
using RowIndex = std::unordered_map<std::string_view, std::vector<const Row*>>;
template <typename Row>
RowIndex<Row> index_by_names(std::span<const Row> table) {
  RowIndex<Row> index;
  for (const Row& row : table) {
    for (const std::string_view name : split_list(row.names, ' ')) index[name].push_back(&row);
  }
  return index;
}
// The rows of `index` for `name`, none when it has none.
template <typename Row>
std::span<const Row* const> rows_named(const RowIndex<Row>& index, std::string_view name) {
  const auto found = index.find(name);
  if (found == index.end()) return {};
  return found->second;
}

// True when `name` is one of `names` in any ASCII case.
bool is_one_of_ignoring_case(std::span<const std::string_view> names, std::string_view name);

// The file name of a program word without its trailing ".exe" and ".cmd" endings.
std::string_view program_name(std::string_view word);

// What the destructive program `name` given `args` does: for chmod and chown the attributes of
// each file they change, for passwd what it does to the account, then, for every one, that it is
// listed.
Effects listed_program_effects(std::string_view name, std::span<const ShellWord> args,
                               std::string words, const CheckContext& context);

// What passwd given `args` does to the account beside its password: locking, unlocking,
// deleting or expiring it, or setting its ageing, changes the machine's accounts.
Effects passwd_account_effects(std::span<const ShellWord> args, const std::string& words);

// True when `args` (without quotes) only ask the destructive program `name` for its help, its
// version or a list, or make it a dry run (`shred --help`, `kill -l`, `wipefs --no-act`):
// nothing is changed.
bool only_prints_information(std::string_view name, std::span<const std::string> args);

// The view kept from the first classifier: `words` of one segment exactly as written, program
// word found past assignments and the bare prefix words.
Effects written_word_effects(std::span<const std::string> words, const CheckContext& context);

// The view of a POSIX shell: one simple command without its quotes, past shell keywords,
// assignments and the options of wrappers; a `cd` moves `context`'s folder.
void shell_command_effects(const ShellCommand& command, CheckContext& context, Effects& out);
// The same for `words`, a command that `command` runs (`find -exec …`, a wrapper's command).
Effects command_word_effects(const ShellCommand& command, std::span<const ShellWord> words,
                             CheckContext& context);

// The words' values joined by blanks: the line a shell or a wrapper is given.
std::string join_values(std::span<const ShellWord> words);

// True for a script operand that is the shell's own input or a process substitution
// (`<(…)`, /dev/stdin, /dev/fd/N): a script fed to the program rather than a file.
bool is_fed_script(const ShellWord& word);

// The words' raw texts joined by blanks: the words of a finding.
std::string join_raw(std::span<const ShellWord> words);

// Where `word` or `path` leads, as a path effect's spot (`folder`: it may name a folder work
// lands in).
Spot spot_of(const ShellWord& word, const CheckContext& context, bool folder = false);
Spot spot_of(std::string_view path, const CheckContext& context, bool folder = false);
// An effect of `kind` at `spot`.
inline Effect path_effect(EffectKind kind, Spot spot, EffectClass reason, std::string words) {
  return {.kind = kind, .reason = reason, .words = std::move(words), .spot = std::move(spot)};
}

// One program with its arguments, as the program checks get it.
struct ProgramCall {
  std::string_view name;                   // the program word's file name
  std::string_view lower_name;             // the same in lower case
  std::span<const ShellWord> args;         // the words after it
  const ShellCommand& command;             // its redirections and input
  CheckContext& context;                   // its folder moved by its own and its wrappers' options
  std::span<const ShellWord> prefix = {};  // the words before it: assignments, wrappers
  // The folders it works in besides its own, named by its options or variables (`--work-tree`,
  // `--target-dir`, GIT_DIR=…).
  std::span<const Spot> work_folders = {};

  // The call's words as written, for a finding: the program and its arguments.
  std::string words() const;
  // An effect of the call on no path.
  Effect does(EffectKind kind, EffectClass reason) const { return effect(kind, reason, words()); }
  // An effect of `kind` on the path `word` names, from the call's folder.
  Effect on(EffectKind kind, const ShellWord& word,
            EffectClass reason = EffectClass::kOutsidePath) const;
  // The same for a path that may be a folder work lands in (a destination, an output folder).
  Effect on_folder(EffectKind kind, const ShellWord& word,
                   EffectClass reason = EffectClass::kOutsidePath) const;
  // `kind` on each of `words`.
  Effects on_each(EffectKind kind, std::span<const ShellWord* const> words,
                  EffectClass reason = EffectClass::kOutsidePath) const;
  Effects on_each(EffectKind kind, std::span<const ShellWord> words,
                  EffectClass reason = EffectClass::kOutsidePath) const;
  // That it works in its folder and in its work folders: what it builds, installs, fetches or
  // cleans lands there.
  Effects acts_in(EffectClass reason = EffectClass::kOutsidePath) const;
  // `kind` on `below`, a path in the user's home folder: where HOME=… before the call puts it,
  // a path given to the call; else somewhere unknown, asking for `reason`.
  Effect in_home(EffectKind kind, std::string_view below, EffectClass reason) const;
};

// The value the last NAME=VALUE of `words` gives `variable`, none when none does.
std::optional<ShellWord> assigned(std::span<const ShellWord> words, std::string_view variable);

// What a program's options say about where it acts (`git -C DIR`, `make --directory=DIR`, `env
// --chdir DIR`, `npm --prefix DIR`, `cargo --manifest-path DIR/Cargo.toml`): the folder its
// relative paths then start from, and the other folders it works in (`--work-tree`,
// `--git-dir`, `--target-dir`, GIT_DIR=…). None when its options and `prefix` name no folder.
struct FolderMove {
  std::optional<std::filesystem::path> folder;
  std::vector<Spot> work_folders;
};
std::optional<FolderMove> folder_options_move(std::string_view name,
                                              std::span<const ShellWord> args,
                                              std::span<const ShellWord> prefix,
                                              const CheckContext& context);

// The program checks: each reports what a call of its own programs does and leaves the others
// unknown; every check is heard for every call. Those that write files note them in the context.
Report handed_on_effects(const ProgramCall& call);           // trap, at, tmux, BASH_ENV, containers
Report folder_work_effects(const ProgramCall& call);         // build tools and package managers
Report attribute_effects(const ProgramCall& call);           // chgrp, chattr, setfacl, …
Report system_state_effects(const ProgramCall& call);        // packages, services, containers, keys
Report shell_program_effects(const ProgramCall& call);       // sh, cmd, pwsh, eval, source
Report interpreter_effects(const ProgramCall& call);         // python, perl, awk, vim, …
Report git_effects(const ProgramCall& call);                 // git
Report file_write_effects(const ProgramCall& call);          // truncate, cp, mv, ln, tee, …
Report destructive_option_effects(const ProgramCall& call);  // find, fd, rsync, crontab
Report in_place_edit_effects(const ProgramCall& call);       // sed, ed, patch, sort -o, …
Report archive_effects(const ProgramCall& call);             // tar, unzip, 7z
Report database_effects(const ProgramCall& call);            // sqlite3, psql, mysql, redis-cli
// The files a runner loads by itself (build files, test files, manifests' scripts, start-up
// files) that the line wrote, judged by what they hold.
Report runner_file_effects(const ProgramCall& call);
// A tool's state kept for the user (caches, local repositories, settings files, the global
// prefix) changed where its variables or options put it, else in the home folder.
Report home_state_effects(const ProgramCall& call);
// The readers: they read what they are given, but for the options and operands their row names
// as written.
Report reader_effects(const ProgramCall& call);
// For a call no check knows: each path it is given and the folder it works in, in a use nobody
// named; a program nobody knows run as root changes the machine.
Effects unknown_program_effects(const ProgramCall& call);

// Notes when `assignments` (a command of NAME=VALUE words alone, or export's operands) set a
// variable that makes later git commands run a program (`GIT_PAGER='rm -rf ~'`).
void note_git_environment(std::span<const ShellWord> assignments, CheckContext& context);
// BASH_ENV=… or ENV=… among `assignments`: the script every later shell sources.
Effects handed_to_shells(std::span<const ShellWord> assignments, const CheckContext& context);
// What the start-up files that `assignments` make every later interpreter load do when the line
// wrote them (PYTHONPATH's sitecustomize.py, NODE_OPTIONS=--require, PERL5OPT=-M, RUBYOPT=-r,
// MAKEFILES), and the code VIMINIT gives vim.
Effects startup_file_effects(std::span<const ShellWord> assignments, const CheckContext& context);
// The same for the files an interpreter's own options name (node -r, perl -M, ruby -r, vim -S).
Effects interpreter_startup_effects(const ProgramCall& call);

// The first of `words` that may name a path outside the working folder and its scratch
// folders (an operand, an option's value, NAME=VALUE, a glob that may climb out, an
// expansion), or null: where names a command writes out may lie.
const ShellWord* first_path_outside(std::span<const ShellWord> words, const CheckContext& context);
// Each of `words` that may name a path (an operand, an option's value, NAME=VALUE, a glob, an
// expansion; not an address of another host), as an effect of `kind` of the program `name`.
Effects named_paths(EffectKind kind, std::string_view name, std::span<const ShellWord> words,
                    const CheckContext& context);

// The text `call` writes to its output when the line shows it: echo, printf, `:`, and cat or tee
// of a known input.
std::optional<std::string> known_output(const ProgramCall& call);

// What `code`, a program for the interpreter `program` (python3, perl, node, …), does: the files
// it deletes, writes and changes, the programs it starts; none when `program` is no interpreter.
std::optional<Effects> interpreter_code_effects(std::string_view program, std::string_view code,
                                                CheckContext& context);

// What SQL `text` does (with the client's own commands such as sqlite3's ".shell" or psql's
// "\!"): dropping, deleting, truncating or overwriting destroys; files it writes; shells it runs.
Effects sql_effects(std::string_view text, CheckContext& context);
// True when SQL (and the client's own commands) only read: SELECT, WITH, EXPLAIN, PRAGMA without
// a value, `.tables`, `\d`, … and no word that writes (INSERT, CREATE, ATTACH, …).
bool sql_only_reads(std::string_view text);

// What the redirections of `command` that replace a file's content do (`>`, `>|`, `&>`, `<>`):
// judged before its words.
Effects replacing_redirections(const ShellCommand& command, const CheckContext& context);
// What its other redirections do, after its words: the files it reads (`<`) and adds to (`>>`,
// with its known output as the text added).
Effects other_redirections(const ShellCommand& command, const CheckContext& context);
// Notes the files that the redirections of `command` write, with the command's known output.
void note_redirected_writes(const ShellCommand& command, CheckContext& context);
// What appending `text` (none: not known) to `target` does: a file that configures the machine
// or lets others in changes the system; one every later shell runs hands the text on to them.
Effects append_effects(const ShellWord& target, const std::optional<std::string>& text,
                       std::string words, const CheckContext& context);

// True for a path on another host (`host:path`, `user@host:path`, `rsync://…`).
bool names_another_host(std::string_view path);

// Where `word` or `path` leads, lexically normal (relative to an unnamed working folder when
// that has no name); none when only the shell knows: an expansion, "~", or a folder a `cd` made
// unknown.
std::optional<std::filesystem::path> resolved_path(const ShellWord& word,
                                                   const CheckContext& context);
std::optional<std::filesystem::path> resolved_path(std::string_view path,
                                                   const CheckContext& context);

// How a link leads to its target: a symbolic one's relative target starts from the link's own
// folder, a hard one's from the folder the command runs in.
enum class LinkKind { kSymbolic, kHard };
// Notes that `link` (none: unknown, nothing noted) now leads to `target` (none: not known).
void note_link(const std::optional<std::filesystem::path>& link,
               const std::optional<std::string>& target, LinkKind kind, CheckContext& context);

// How a command writes a file.
enum class WriteMode { kReplace, kAppend };
// Notes that `path` (none: unknown, nothing noted) now holds `text`, or has it added at its end;
// a text of none means the content is not known.
void note_written_file(const std::optional<std::filesystem::path>& path,
                       std::optional<std::string> text, WriteMode mode, CheckContext& context);
// Notes that `path` keeps what it held with `added` put into it (appended, inserted or put in
// place of some of it, as `>>` and `sed -i` do; none: not known).
void note_amended_file(const std::filesystem::path& path, std::optional<std::string> added,
                       CheckContext& context);
// Notes that `path` now holds a copy of `source`: what the line wrote into it, or what a file of
// the working folder held (as if the line had not written `path`); else not known.
void note_copied_file(const ShellWord& source, const std::filesystem::path& path,
                      CheckContext& context);
// Notes `files` (or `path`) as rewritten, content unknown, and answers what that does: `kind` on
// each (the folder itself, as in `black .`, stands for the files in it).
Effects rewritten(std::span<const ShellWord* const> files, EffectKind kind, EffectClass reason,
                  std::string_view name, CheckContext& context);
Effects rewritten(std::string_view path, EffectKind kind, EffectClass reason, std::string_view name,
                  CheckContext& context);
// What `file` holds when this line wrote it: none when the line did not write it, else the text
// or none when that is not known.
std::optional<std::optional<std::string>> written_text(const ShellWord& file,
                                                       const CheckContext& context);
// What judges the text of a script: what running it does.
using ScriptJudge = std::function<Effects(std::string_view)>;
// How much of a script that the line added to is judged. Interpreter code is judged by its
// calls, which what the file held before does not change, so the added text is judged alone.
// A shell script's added lines run with the functions, aliases, variables and folder its
// earlier lines set, so they are not judged apart from those.
enum class AddedText { kJudgedAlone, kNotKnown };
// For a script file that the line wrote before it runs it: what running it does (its text
// unknown: code nobody showed); none when the line did not write the file.
std::optional<Effects> written_script_effects(const ShellWord& file, const ScriptJudge& judge,
                                              const CheckContext& context,
                                              AddedText added = AddedText::kNotKnown);
// The same for the file at `path`, lexically normal, that a runner loads by itself (`shown`:
// how the line names it).
std::optional<Effects> written_file_effects(const std::filesystem::path& path,
                                            std::string_view shown, const ScriptJudge& judge,
                                            const CheckContext& context,
                                            AddedText added = AddedText::kNotKnown);
// How a script file is run: sourced into the shell (`source`, `.`, BASH_ENV) or started.
enum class ScriptRun { kSourced, kStarted };
// Running a script the line did not write: code run from its path, unless it is one of the
// scripts shells set themselves up with and is sourced (`. ~/.nvm/nvm.sh`, `source
// ~/.cargo/env`) from no scratch folder, which only sets the shell up (a read).
std::optional<Effect> script_run_effect(const ShellWord& file, ScriptRun run,
                                        const CheckContext& context);
// A program started by its path that the line did not write: code run from there, unless it
// is an installed program's (/usr, /opt, ~/.local/bin, …), which its name judges.
std::optional<Effect> program_run_effect(const ShellWord& word, const CheckContext& context);
// What running `text` as a program does: judged by the interpreter its "#!" line names (one
// unknown runs code nobody read), else as a shell script.
Effects script_effects(std::string_view text, CheckContext& context);

// The text on `command`'s input when the line shows it: a here-document, a here-string, a file
// the line wrote, or the known output of the command before it in a pipe.
std::optional<std::string> known_input(const ShellCommand& command, const CheckContext& context);

// The items of a list such as xargs, parallel and `zip -@` read: separated by `delimiter`, or
// by blanks and newlines when it is '\0'; empty items left out.
std::vector<std::string> list_items(std::string_view text, char delimiter);

// Moves `context`'s folder as `cd`, `pushd` or `popd` with `args` does.
void change_folder(std::string_view name, std::span<const ShellWord> args, CheckContext& context);

// True when the function definitions of `scan` call themselves (`:(){ :|:& };:`).
bool defines_recursive_function(const ShellScan& scan);

}  // namespace quenlow::services::command_safety
