// The pieces that the views and program checks of the dangerous-command check share. Internal to
// the module.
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
#include <utility>

#include "services/command_safety/dangerous_command.h"
#include "services/command_safety/program_names.h"
#include "services/command_safety/shell_lexer.h"

namespace quenlow::services::command_safety {

// The files a line writes, by lexically normal path: the text each holds once written, none when
// that is not known.
using WrittenFiles = std::map<std::filesystem::path, std::optional<std::string>>;
// The files of the working folder whose text the line added to without knowing what they held:
// their WrittenFiles text is only what the line added.
using AmendedFiles = std::set<std::filesystem::path>;

// What the checks of one line share: where it runs, how deeply it is nested, where its relative
// paths start as its commands change folder, and what its commands wrote and pass on.
struct CheckContext {
  const CommandPlace& place;
  int depth = 0;
  // Relative to the working folder unless absolute; none once a `cd` went somewhere unknown.
  std::optional<std::filesystem::path> folder;
  // Shared by the line and the scripts nested in it, so that a script one command writes and a
  // later one runs is judged by what it holds.
  std::shared_ptr<WrittenFiles> written = std::make_shared<WrittenFiles>();
  std::shared_ptr<AmendedFiles> amended = std::make_shared<AmendedFiles>();
  // Set once a command of the line stored a git setting that makes git run a program
  // (`git config core.pager …`): every later git command may run it.
  std::shared_ptr<bool> git_runs_programs = std::make_shared<bool>(false);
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
    return {place, depth + 1, folder, written, amended, git_runs_programs};
  }
};

// What a program check says of one call: nothing (the program is not its own, or the general
// rules judge the rest), that the call is harmless, or why it asks.
struct Verdict {
  bool decided = false;
  std::optional<Finding> finding = {};
};
inline Verdict undecided() {
  return {};
}
inline Verdict harmless() {
  return {.decided = true};
}
inline Verdict asks(EffectClass kind, std::string words) {
  return {.decided = true, .finding = Finding{kind, std::move(words)}};
}
// Decided either way: asks with `finding`, runs without one.
inline Verdict decided(std::optional<Finding> finding) {
  return {.decided = true, .finding = std::move(finding)};
}
// Asks with `finding`; without one the call is left to the checks after.
inline Verdict found(std::optional<Finding> finding) {
  return {.decided = finding.has_value(), .finding = std::move(finding)};
}

// Nested scripts deeper than this are put to the user rather than looked into.
inline constexpr int kMaxNesting = 8;

// The context a line of `place` starts in.
CheckContext start_context(const CommandPlace& place);

// Why `line`, a script nested in the checked line, asks in either view; deeper than the limit
// always asks.
std::optional<Finding> dangerous_line(std::string_view line, const CheckContext& context);

// True when `name` is exactly one of `names`.
inline bool is_exactly_one_of(std::span<const std::string_view> names, std::string_view name) {
  return std::ranges::find(names, name) != names.end();
}

// True when `name` is one of the blank-separated `names`.
bool names_one(std::string_view names, std::string_view name);

// True when `name` is one of `names` in any ASCII case.
bool is_one_of_ignoring_case(std::span<const std::string_view> names, std::string_view name);

// The file name of a program word without its trailing ".exe" and ".cmd" endings.
std::string_view program_name(std::string_view word);

// Why the destructive program `name` given `args` asks: for chmod and chown changing a file
// outside the working folder, the attributes changed there; else that it is listed.
EffectClass listed_program_class(std::string_view name, std::span<const ShellWord> args,
                                 const CheckContext& context);

// True when `args` (without quotes) only ask the destructive program `name` for its help, its
// version or a list, or make it a dry run (`shred --help`, `kill -l`, `wipefs --no-act`):
// nothing is changed.
bool only_prints_information(std::string_view name, std::span<const std::string> args);

// Shells whose scripts are judged like command lines of their own.
bool is_posix_shell(std::string_view name);
bool is_powershell(std::string_view name);

// The view kept from the first classifier: `words` of one segment exactly as written, program
// word found past assignments and the bare prefix words.
std::optional<Finding> dangerous_written_words(std::span<const std::string> words,
                                               const CheckContext& context);

// The view of a POSIX shell: one simple command without its quotes, past shell keywords,
// assignments and the options of wrappers; a `cd` moves `context`'s folder.
std::optional<Finding> dangerous_shell_command(const ShellCommand& command, CheckContext& context);
// The same for `words`, a command that `command` runs (`find -exec …`, a wrapper's command).
std::optional<Finding> dangerous_command_words(const ShellCommand& command,
                                               std::span<const ShellWord> words,
                                               CheckContext& context);

// The words' values joined by blanks: the line a shell or a wrapper is given.
std::string join_values(std::span<const ShellWord> words);

// True for a script operand that is the shell's own input or a process substitution
// (`<(…)`, /dev/stdin, /dev/fd/N): a script fed to the program rather than a file.
bool is_fed_script(const ShellWord& word);

// The words' raw texts joined by blanks: the words of a finding.
std::string join_raw(std::span<const ShellWord> words);

// One program with its arguments, as the program checks get it.
struct ProgramCall {
  std::string_view name;                   // the program word's file name
  std::span<const ShellWord> args;         // the words after it
  const ShellCommand& command;             // its redirections and input
  CheckContext& context;                   // its folder moved by its own and its wrappers' options
  std::span<const ShellWord> prefix = {};  // the words before it: assignments, wrappers
  bool acts_outside = false;  // it acts in a folder outside the working folder, or one unknown

  // The call's words as written, for a finding: the program and its arguments.
  std::string words() const;
  Verdict asks(EffectClass kind) const { return command_safety::asks(kind, words()); }
  // Asks with `kind` when `dangerous`, else harmless.
  Verdict asks_if(bool dangerous, EffectClass kind) const {
    return dangerous ? asks(kind) : harmless();
  }
};

// What a program's options say about where it acts (`git -C DIR`, `make --directory=DIR`, `env
// --chdir DIR`, `npm --prefix DIR`, `cargo --manifest-path DIR/Cargo.toml`): the folder its
// relative paths then start from, and whether another folder it works in lies outside the
// working folder (`--work-tree`, `--git-dir`, `--target-dir`, GIT_DIR=…). None when its options
// and `prefix` name no folder.
struct FolderMove {
  std::optional<std::filesystem::path> folder;
  bool outside = false;
};
std::optional<FolderMove> folder_options_move(std::string_view name,
                                              std::span<const ShellWord> args,
                                              std::span<const ShellWord> prefix,
                                              const CheckContext& context);
// True when `folder` (none: unknown) lies outside the working folder; the working folder, the
// folders below it and the scratch folders do not.
bool folder_outside(const std::optional<std::filesystem::path>& folder,
                    const CheckContext& context);

// The checks of what a program does to things that are no files of the working folder.
Verdict folder_work_verdict(const ProgramCall& call);   // build tools acting outside
Verdict attribute_verdict(const ProgramCall& call);     // chgrp, chattr, setfacl, …
Verdict system_state_verdict(const ProgramCall& call);  // packages, containers, keys

// The checks of programs whose arguments decide: each leaves a program that is not its own
// undecided. Those that write files note them in the context.
Verdict shell_program_verdict(const ProgramCall& call);  // sh, cmd, pwsh, eval, source
Verdict interpreter_verdict(const ProgramCall& call);    // python, perl, awk, vim, …
Verdict git_verdict(const ProgramCall& call);            // destructive git
// Notes when `assignments` (a command of NAME=VALUE words alone, or export's operands) set a
// variable that makes later git commands run a program (`GIT_PAGER='rm -rf ~'`).
void note_git_environment(std::span<const ShellWord> assignments, CheckContext& context);
Verdict file_write_verdict(const ProgramCall& call);          // truncate, cp, mv, ln, tee, …
Verdict destructive_option_verdict(const ProgramCall& call);  // find, fd, rsync, crontab
Verdict in_place_edit_verdict(const ProgramCall& call);       // sed, ed, patch, sort -o, …
Verdict archive_verdict(const ProgramCall& call);             // tar, unzip, 7z
Verdict database_verdict(const ProgramCall& call);            // sqlite3, psql, mysql, redis-cli
// Work handed to another runner, judged as that work: trap, at and batch, tmux and screen,
// BASH_ENV, cmake -P, containers run or entered, npx and its kin.
Verdict handed_on_verdict(const ProgramCall& call);
// BASH_ENV=… or ENV=… among `assignments`: the script every later shell sources, judged.
std::optional<Finding> handed_to_shells(std::span<const ShellWord> assignments,
                                        const CheckContext& context);
// The last check, for what the others left: a path outside the working folder given to a
// program that is not known to only read it, or a program working in a folder outside.
Verdict outside_path_verdict(const ProgramCall& call);
// The first of `words` that may name a path outside the working folder and its scratch
// folders, or null.
const ShellWord* first_path_outside(std::span<const ShellWord> words, const CheckContext& context);
// A finding for the first of `words`, given to the program `name`, that may name a path
// outside the working folder and its scratch folders (an operand, an option's value,
// NAME=VALUE, a glob that may climb out, an expansion).
std::optional<Finding> paths_outside(std::string_view name, std::span<const ShellWord> words,
                                     const CheckContext& context);

// The text `call` writes to its output when the line shows it: echo, printf, `:`, and cat or tee
// of a known input.
std::optional<std::string> known_output(const ProgramCall& call);

// Asks when `code`, a program for the interpreter `program` (python3, perl, node, …), deletes
// files, starts programs or rewrites files outside the working folder; undecided when `program`
// is no interpreter.
Verdict dangerous_interpreter_code(std::string_view program, std::string_view code,
                                   CheckContext& context);

// True when SQL `text` (with the client's own commands such as sqlite3's ".shell" or psql's
// "\!") drops, deletes, truncates or overwrites, runs a shell or writes a file outside.
bool dangerous_sql(std::string_view text, CheckContext& context);
// True when SQL (and the client's own commands) only read: SELECT, WITH, EXPLAIN, PRAGMA without
// a value, `.tables`, `\d`, … and no word that writes (INSERT, CREATE, ATTACH, …).
bool sql_only_reads(std::string_view text);

// Asks when a redirection of `command` truncates or replaces a file outside the working folder.
std::optional<Finding> redirection_outside(const ShellCommand& command,
                                           const CheckContext& context);
// Notes the files that the redirections of `command` write, with the command's known output.
void note_redirected_writes(const ShellCommand& command, CheckContext& context);
// What is appended outside the working folder that earlier tables do not let run: a file that
// configures the machine (/etc, /proc, /sys, …) or lets others in (~/.ssh/authorized_keys), and
// a file every later shell runs (~/.bashrc), judged by the appended text (none: not known).
std::optional<Finding> appended_outside(const ShellWord& target,
                                        const std::optional<std::string>& text,
                                        const CheckContext& context);
// The same for `command`'s appending redirections, with `context.output` as their text.
std::optional<Finding> appends_outside(const ShellCommand& command, const CheckContext& context);

// A file operand's place, as the file checks judge it.
enum class FileUse {
  kWritten,   // its content is overwritten: /dev/null and the other sinks are harmless
  kReplaced,  // the entry itself is replaced or moved away: every path outside counts
  kRun,       // it is run as a script: one in a scratch folder is nobody's known work either
};
// True when `word` (a path as the shell passes it on) may lie outside the working folder: an
// absolute path elsewhere (the temporary folders, unless the working folder lies in one, and,
// when written, the sinks apart), "~", a path leaving the folder with "..", an expansion, or any
// relative path once a `cd` went somewhere unknown.
bool outside_working_folder(const ShellWord& word, FileUse use, const CheckContext& context);
// The same for a path already resolved (none: unknown, which counts as outside).
bool outside_working_folder(const std::optional<std::filesystem::path>& path, FileUse use,
                            const CheckContext& context);
// The same for a destination of cp, install or mv, which may be the working folder itself.
bool destination_outside(const ShellWord& word, FileUse use, const CheckContext& context);
bool destination_outside(const std::optional<std::filesystem::path>& path, FileUse use,
                         const CheckContext& context);

// True for a path on another host (`host:path`, `user@host:path`, `rsync://…`).
bool names_another_host(std::string_view path);

// The folder whose files the line may write.
std::filesystem::path working_root(const CheckContext& context);
// Where `word` or `path` leads, lexically normal (relative to an unnamed working folder when
// that has no name); none when only the shell knows: an expansion, "~", or a folder a `cd` made
// unknown.
std::optional<std::filesystem::path> resolved_path(const ShellWord& word,
                                                   const CheckContext& context);
std::optional<std::filesystem::path> resolved_path(std::string_view path,
                                                   const CheckContext& context);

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
// Notes `files` (or `path`) as rewritten, content unknown; true when one lies outside the working
// folder (the folder itself, as in `black .`, stands for the files in it).
bool rewritten_outside(std::span<const ShellWord* const> files, FileUse use, CheckContext& context);
bool rewritten_outside(std::string_view path, FileUse use, CheckContext& context);
// What `file` holds when this line wrote it: none when the line did not write it, else the text
// or none when that is not known.
std::optional<std::optional<std::string>> written_text(const ShellWord& file,
                                                       const CheckContext& context);
// What judges the text of a script.
using ScriptJudge = std::function<std::optional<Finding>(std::string_view)>;
// How much of a script that the line added to is judged. Interpreter code is judged by its
// calls, which what the file held before does not change, so the added text is judged alone.
// A shell script's added lines run with the functions, aliases, variables and folder its
// earlier lines set, so they are not judged apart from those.
enum class AddedText { kJudgedAlone, kNotKnown };
// For a script file that the line wrote before it runs it: asks when its text is unknown or
// `dangerous` finds a reason; undecided when the line did not write the file.
Verdict written_script_verdict(const ShellWord& file, const ScriptJudge& dangerous,
                               const CheckContext& context, AddedText added = AddedText::kNotKnown);
// How a script file is run: sourced into the shell (`source`, `.`, BASH_ENV) or started.
enum class ScriptRun { kSourced, kStarted };
// A script the line did not write, run from outside the working folder (or from a scratch
// folder, where anybody may have put it): not known work, unless it is one of the scripts
// shells set themselves up with and is sourced (`. ~/.nvm/nvm.sh`, `source ~/.cargo/env`).
std::optional<Finding> script_from_outside(const ShellWord& file, ScriptRun run,
                                           const CheckContext& context);
// A program started by its path from outside the working folder (or a scratch folder) that is
// no installed program's (/usr, /opt, ~/.local/bin, …): not known work.
std::optional<Finding> program_from_outside(const ShellWord& word, const CheckContext& context);
// Why `text`, a script started as a program, asks: judged by the interpreter its "#!" line
// names (one unknown asks), else as a shell script.
std::optional<Finding> dangerous_script(std::string_view text, CheckContext& context);

// The text on `command`'s input when the line shows it: a here-document, a here-string, a file
// the line wrote, or the known output of the command before it in a pipe.
std::optional<std::string> known_input(const ShellCommand& command, const CheckContext& context);

// Moves `context`'s folder as `cd`, `pushd` or `popd` with `args` does.
void change_folder(std::string_view name, std::span<const ShellWord> args, CheckContext& context);

// True when the function definitions of `scan` call themselves (`:(){ :|:& };:`).
bool defines_recursive_function(const ShellScan& scan);

}  // namespace quenlow::services::command_safety
