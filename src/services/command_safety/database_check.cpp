// Database shells given SQL in their arguments or on their input: sqlite3, duckdb, psql, mysql
// and mariadb (judged by sql_check), the programs that drop databases and users, mysqladmin's
// drop and shutdown, redis-cli's commands that empty or stop a server, and sqlite-utils'
// commands that drop or overwrite what a database holds.
#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "services/command_safety/command_check.h"
#include "services/command_safety/option_words.h"
#include "support/text/case_map.h"

namespace quenlow::services::command_safety {
namespace {

constexpr auto kDroppingPrograms = std::to_array<std::string_view>({"dropdb", "dropuser"});
constexpr auto kHelpWords =
    std::to_array<std::string_view>({"--help", "--version", "-V", "-?", "-help", "-version"});
constexpr auto kRedisCommands = std::to_array<std::string_view>(
    {"flushall", "flushdb", "del", "unlink", "shutdown", "swapdb", "config"});
constexpr auto kMysqladminCommands = std::to_array<std::string_view>({"drop", "shutdown", "kill"});

// What a client call gives the server: its SQL texts, a script file, or its input.
struct SqlSource {
  const ShellWord* database = nullptr;  // the database file of sqlite3 and duckdb
  std::vector<std::string> texts;
  std::vector<const ShellWord*> files;    // read and run (-f, -init)
  std::vector<const ShellWord*> written;  // output files (-o)
  bool help = false;
};

// The options of one client: which take SQL, a file to run, a file to write or another value.
struct ClientSpec {
  std::string_view name;
  std::span<const std::string_view> sql_options;
  std::span<const std::string_view> file_options;
  std::span<const std::string_view> output_options;
  std::span<const std::string_view> value_options;
  bool sql_after_database = false;  // sqlite3 FILE 'SQL…'
  bool attached_values = false;     // `-cSQL`, `-eSQL`: short options take the rest of the word
};

constexpr auto kSqliteSql = std::to_array<std::string_view>({"-cmd", "--cmd", "-c", "-s"});
constexpr auto kSqliteFiles = std::to_array<std::string_view>({"-init", "--init"});
constexpr auto kSqliteValues = std::to_array<std::string_view>(
    {"-separator", "-newline", "-nullvalue", "-vfs", "-maxsize", "-mmap", "-pagecache",
     "-lookaside", "-heap", "-escape", "--separator", "--newline", "--nullvalue"});
constexpr auto kPsqlSql = std::to_array<std::string_view>({"-c", "--command"});
constexpr auto kPsqlFiles = std::to_array<std::string_view>({"-f", "--file"});
constexpr auto kPsqlOutput = std::to_array<std::string_view>({"-o", "--output"});
constexpr auto kPsqlValues = std::to_array<std::string_view>({"-d",
                                                              "-h",
                                                              "-p",
                                                              "-U",
                                                              "-v",
                                                              "-L",
                                                              "-P",
                                                              "-F",
                                                              "-R",
                                                              "-T",
                                                              "--dbname",
                                                              "--host",
                                                              "--port",
                                                              "--username",
                                                              "--set",
                                                              "--variable",
                                                              "--log-file",
                                                              "--pset",
                                                              "--field-separator",
                                                              "--record-separator",
                                                              "--table-attr"});
constexpr auto kMysqlSql = std::to_array<std::string_view>({"-e", "--execute"});
constexpr auto kMysqlValues = std::to_array<std::string_view>(
    {"-u", "-h", "-P", "-D", "-S", "--user", "--host", "--port", "--database", "--socket"});
constexpr auto kNone = std::to_array<std::string_view>({"--"});

constexpr auto kClients = std::to_array<ClientSpec>({
    {"sqlite3", kSqliteSql, kSqliteFiles, kNone, kSqliteValues, true},
    {"sqlite", kSqliteSql, kSqliteFiles, kNone, kSqliteValues, true},
    {"duckdb", kSqliteSql, kSqliteFiles, kNone, kSqliteValues, true},
    {"psql", kPsqlSql, kPsqlFiles, kPsqlOutput, kPsqlValues, false, true},
    {"mysql", kMysqlSql, kNone, kNone, kMysqlValues, false, true},
    {"mariadb", kMysqlSql, kNone, kNone, kMysqlValues, false, true},
});

// Matches `-x VALUE`, `--name=VALUE` and (`attached`) `-xVALUE` against `options`.
std::optional<std::string> option_value(std::span<const std::string_view> options,
                                        std::span<const ShellWord> args, std::size_t& i,
                                        bool attached) {
  const std::string_view arg = args[i].value;
  for (const std::string_view option : options) {
    if (arg == option) {
      if (i + 1 >= args.size()) return std::string();
      return args[++i].value;
    }
    if (option.starts_with("--") && arg.starts_with(option) && arg.size() > option.size() &&
        arg[option.size()] == '=') {
      return std::string(arg.substr(option.size() + 1));
    }
    if (attached && option.size() == 2 && option[1] != '-' && arg.starts_with(option) &&
        arg.size() > 2) {
      return std::string(arg.substr(2));
    }
  }
  return std::nullopt;
}

SqlSource read_client_args(const ClientSpec& spec, std::span<const ShellWord> args,
                           std::vector<ShellWord>& values) {
  SqlSource source;
  values.reserve(args.size());
  bool database_seen = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i].value;
    if (is_exactly_one_of(kHelpWords, arg)) {
      source.help = true;
      return source;
    }
    if (arg.size() > 1 && arg[0] == '-') {
      if (std::optional<std::string> sql =
              option_value(spec.sql_options, args, i, spec.attached_values)) {
        source.texts.push_back(std::move(*sql));
      } else if (std::optional<std::string> file =
                     option_value(spec.file_options, args, i, spec.attached_values)) {
        values.push_back({*file, *file});
        source.files.push_back(&values.back());
      } else if (std::optional<std::string> out =
                     option_value(spec.output_options, args, i, spec.attached_values)) {
        values.push_back({*out, *out});
        source.written.push_back(&values.back());
      } else {
        option_value(spec.value_options, args, i, spec.attached_values);
      }
      continue;
    }
    if (spec.sql_after_database && database_seen) {
      source.texts.push_back(args[i].value);
    } else if (spec.sql_after_database) {
      source.database = &args[i];
    }
    database_seen = true;
  }
  return source;
}

// SQL on the input: a known text is judged, a pipe from an unknown command or a file the line
// wrote without showing it gives SQL nobody read.
Effects input_sql_effects(const ProgramCall& call) {
  if (const std::optional<std::string> input = known_input(call.command, call.context)) {
    return sql_effects(*input, call.context);
  }
  const bool unread = call.command.piped ||
                      std::any_of(call.command.redirections.begin(),
                                  call.command.redirections.end(), [&](const Redirection& r) {
                                    return r.op == "<" && written_text(r.target, call.context);
                                  });
  if (!unread) return {};
  return {call.does(EffectKind::kDestroys, EffectClass::kDatabase)};
}

Effects client_effects(const ClientSpec& spec, const ProgramCall& call) {
  std::vector<ShellWord> values;
  const SqlSource source = read_client_args(spec, call.args, values);
  if (source.help) return {};
  Effects effects = rewritten(source.written, EffectKind::kWrites, EffectClass::kDatabase,
                              call.name, call.context);
  for (const std::string& text : source.texts) append(effects, sql_effects(text, call.context));
  const auto judge = [&](std::string_view text) { return sql_effects(text, call.context); };
  for (const ShellWord* file : source.files) {
    if (file->value == "-") {
      append(effects, input_sql_effects(call));
      return effects;
    }
    if (std::optional<Effects> run = written_script_effects(*file, judge, call.context)) {
      append(effects, for_reason(EffectClass::kDatabase, std::move(*run)));
    }
  }
  if (source.texts.empty() && source.files.empty()) append(effects, input_sql_effects(call));
  return effects;
}

// The database file of sqlite3 and duckdb: written by SQL that does not only read, or by SQL the
// line does not show (a script file, an input nobody knows); else read.
std::optional<Effect> database_file_effect(const ClientSpec& spec, const ProgramCall& call) {
  std::vector<ShellWord> values;
  const SqlSource source = read_client_args(spec, call.args, values);
  if (source.help || source.database == nullptr) return std::nullopt;
  const auto writes = [&] {
    if (!std::all_of(source.texts.begin(), source.texts.end(), sql_only_reads)) return true;
    for (const ShellWord* file : source.files) {
      const std::optional<std::optional<std::string>> text = written_text(*file, call.context);
      if (!text || !*text || !sql_only_reads(**text)) return true;
    }
    if (!source.texts.empty() || !source.files.empty() || !call.command.reads_fed_input()) {
      return false;
    }
    const std::optional<std::string> input = known_input(call.command, call.context);
    return !input || !sql_only_reads(*input);
  };
  return call.on(writes() ? EffectKind::kWrites : EffectKind::kReads, *source.database);
}

// A redis command that empties or stops a server, or changes its settings (CONFIG GET reads).
bool destroys_redis(std::string_view command, std::string_view argument) {
  const std::string lower = text::to_ascii_lower(command);
  if (lower == "config") {
    const std::string sub = text::to_ascii_lower(argument);
    return sub != "get" && sub != "help";
  }
  return is_exactly_one_of(kRedisCommands, lower);
}

// redis-cli COMMAND ARGS…, or commands on its input.
bool dangerous_redis(const ProgramCall& call) {
  const std::vector<const ShellWord*> words = operands(call.args, "hpanuirdc");
  if (!words.empty()) {
    return destroys_redis(words.front()->value, words.size() > 1 ? words[1]->value : "");
  }
  if (!call.command.reads_fed_input()) return false;
  const std::optional<std::string> input = known_input(call.command, call.context);
  if (!input) return true;
  for (std::size_t start = 0; start < input->size();) {
    const std::size_t end = std::min(input->find('\n', start), input->size());
    const std::string_view line = std::string_view(*input).substr(start, end - start);
    start = end + 1;
    const std::size_t first = line.find_first_not_of(" \t");
    if (first == std::string_view::npos) continue;
    const std::size_t command_end = std::min(line.find_first_of(" \t", first), line.size());
    const std::string_view command = line.substr(first, command_end - first);
    const std::size_t next = std::min(line.find_first_not_of(" \t", command_end), line.size());
    const std::string_view argument =
        line.substr(next, std::min(line.find_first_of(" \t", next), line.size()) - next);
    if (destroys_redis(command, argument)) return true;
  }
  return false;
}

// sqlite-utils' commands that only read the database, those that drop or overwrite what it
// holds (a table, a view, a full-text index, a column, rows replaced, emptied or converted in
// place), and those run on files or on a database in memory.
constexpr auto kSqliteUtilsReads = std::to_array<std::string_view>(
    {"tables", "views", "rows", "triggers", "indexes", "schema", "search", "dump", "plugins"});
constexpr auto kSqliteUtilsDrops =
    std::to_array<std::string_view>({"drop-table", "drop-view", "disable-fts", "convert"});
constexpr auto kSqliteUtilsDropOptions =
    std::to_array<std::string_view>({"--drop", "--replace", "--truncate"});
constexpr auto kSqliteUtilsFileCommands = std::to_array<std::string_view>({"memory", "install"});

// sqlite-utils COMMAND DATABASE …, or DATABASE SQL for a query: a command that drops or
// overwrites destroys; a query is judged by its SQL; the database file is read by the reading
// commands (and `analyze-tables` without --save), else written.
Effects sqlite_utils_effects(const ProgramCall& call) {
  const std::vector<const ShellWord*> words = operands(call.args, "");
  const bool help = std::any_of(call.args.begin(), call.args.end(), [](const ShellWord& word) {
    return is_exactly_one_of(kHelpWords, word.value);
  });
  if (help || words.empty()) return {};
  // No command's name holds a "." or a "/": such a first word is the database of a query.
  const bool bare_query = words[0]->value.find_first_of("./") != std::string::npos;
  const std::string_view command = bare_query ? "query" : std::string_view(words[0]->value);
  const std::size_t database = bare_query ? 0 : 1;
  if (command == "uninstall") return {call.does(EffectKind::kChangesSystem, EffectClass::kSystem)};
  if (is_exactly_one_of(kSqliteUtilsFileCommands, command) || words.size() <= database) return {};
  const bool drops = is_exactly_one_of(kSqliteUtilsDrops, command) ||
                     std::any_of(call.args.begin(), call.args.end(), [](const ShellWord& word) {
                       return is_exactly_one_of(kSqliteUtilsDropOptions, word.value);
                     });
  Effects effects;
  if (drops) effects.push_back(call.does(EffectKind::kDestroys, EffectClass::kDatabase));
  bool reads = is_exactly_one_of(kSqliteUtilsReads, command) ||
               (command == "analyze-tables" && !has_option(call.args, '\0', "--save"));
  if (command == "query" && words.size() > database + 1) {
    const std::string& sql = words[database + 1]->value;
    append(effects, sql_effects(sql, call.context));
    reads = sql_only_reads(sql);
  }
  effects.push_back(call.on(reads ? EffectKind::kReads : EffectKind::kWrites, *words[database]));
  return effects;
}

}  // namespace

Report database_effects(const ProgramCall& call) {
  const std::string_view name = call.lower_name;
  const Effect destroys = call.does(EffectKind::kDestroys, EffectClass::kDatabase);
  for (const ClientSpec& spec : kClients) {
    if (spec.name != name) continue;
    Effects effects = client_effects(spec, call);
    if (std::optional<Effect> file = database_file_effect(spec, call)) effects.push_back(*file);
    return known(std::move(effects));
  }
  if (is_exactly_one_of(kDroppingPrograms, name)) {
    const bool help = !call.args.empty() &&
                      std::all_of(call.args.begin(), call.args.end(), [](const ShellWord& word) {
                        return is_exactly_one_of(kHelpWords, word.value);
                      });
    return known(help ? Effects{} : Effects{destroys});
  }
  if (name == "mysqladmin") {
    const std::vector<const ShellWord*> commands = operands(call.args, "uhPS");
    const bool drops = std::any_of(commands.begin(), commands.end(), [](const ShellWord* word) {
      return is_exactly_one_of(kMysqladminCommands, text::to_ascii_lower(word->value));
    });
    return known(drops ? Effects{destroys} : Effects{});
  }
  if (name == "redis-cli") return known(dangerous_redis(call) ? Effects{destroys} : Effects{});
  if (name == "sqlite-utils") return known(sqlite_utils_effects(call));
  return not_known();
}

}  // namespace quenlow::services::command_safety
