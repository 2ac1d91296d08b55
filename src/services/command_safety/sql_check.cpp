// SQL given to a database shell, read by its words (never by its quoted text or comments): DROP,
// DELETE, TRUNCATE, UPDATE and REPLACE statements, COPY … PROGRAM and the file and extension
// functions of sqlite3 ask; so do the clients' own commands that run a shell (sqlite3's
// ".shell", psql's "\!", mysql's "system"), restore a database or write a file outside the
// working folder.
#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "services/command_safety/command_check.h"
#include "support/text/case_map.h"
#include "support/text/trim.h"

namespace quenlow::services::command_safety {
namespace {

constexpr auto kDestroyingWords = std::to_array<std::string_view>(
    {"drop", "truncate", "delete", "update", "replace", "shutdown"});
// Functions of the sqlite3 shell that write files, open an editor or load native code.
constexpr auto kRiskyFunctions =
    std::to_array<std::string_view>({"writefile", "load_extension", "edit"});
// Client commands whose argument is a file they write.
constexpr auto kWritingCommands =
    std::to_array<std::string_view>({".output", ".once", ".save", ".backup", ".log", "\\o", "\\out",
                                     "\\w", "\\write", "\\g", "\\gx"});
// Client commands that run their argument as a shell command line.
constexpr auto kShellCommands =
    std::to_array<std::string_view>({".shell", ".system", "\\!", "system"});
// Client commands that read and run a file of SQL.
constexpr auto kReadingCommands =
    std::to_array<std::string_view>({".read", "\\i", "\\ir", "\\include", "source", "\\."});

bool is_sql_word_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// A client command's argument without the quotes around it.
std::string command_argument(std::string_view rest) {
  std::string_view argument = text::trim(rest);
  while (argument.ends_with(';')) argument.remove_suffix(1);
  if (argument.size() >= 2 && (argument.front() == '\'' || argument.front() == '"') &&
      argument.back() == argument.front()) {
    argument = argument.substr(1, argument.size() - 2);
  }
  return std::string(argument);
}

class SqlReader {
 public:
  SqlReader(std::string_view sql, CheckContext& context) : sql_(sql), context_(context) {}

  // What the SQL does: what it destroys, the files it writes, the shells it runs. A database
  // it attaches is written by SQL that does not only read.
  Effects effects() {
    while (pos_ < sql_.size()) {
      if (step()) {
        effects_.push_back(
            effect(EffectKind::kDestroys, EffectClass::kDatabase, std::string(sql_)));
        break;
      }
    }
    if (!sql_only_reads(sql_)) {
      for (const std::string& file : attached_) {
        append(effects_,
               rewritten(file, EffectKind::kWrites, EffectClass::kDatabase, "attach", context_));
      }
    }
    return std::move(effects_);
  }

 private:
  // True as soon as what was read asks.
  bool step() {
    const char c = sql_[pos_];
    if (c == '\'' || c == '"' || c == '`') {
      skip_quoted(c);
    } else if (sql_.substr(pos_).starts_with("--")) {
      pos_ = std::min(sql_.find('\n', pos_), sql_.size());
    } else if (sql_.substr(pos_).starts_with("/*")) {
      const std::size_t end = sql_.find("*/", pos_ + 2);
      pos_ = end == std::string_view::npos ? sql_.size() : end + 2;
    } else if (c == '\\' || (c == '.' && !in_statement_ && at_line_start())) {
      return client_command();
    } else if (c == ';') {
      in_statement_ = false;
      previous_.clear();
      statement_words_.clear();
      ++pos_;
    } else if (is_sql_word_char(c)) {
      return word();
    } else {
      if (c != ' ' && c != '\t' && c != '\n' && c != '\r') in_statement_ = true;
      ++pos_;
    }
    return false;
  }

  bool at_line_start() const {
    const std::size_t newline = pos_ == 0 ? std::string_view::npos : sql_.rfind('\n', pos_ - 1);
    const std::size_t from = newline == std::string_view::npos ? 0 : newline + 1;
    return sql_.substr(from, pos_ - from).find_first_not_of(" \t") == std::string_view::npos;
  }

  void skip_quoted(char quote) {
    in_statement_ = true;
    for (++pos_; pos_ < sql_.size(); ++pos_) {
      if (sql_[pos_] != quote) continue;
      if (pos_ + 1 < sql_.size() && sql_[pos_ + 1] == quote) {
        ++pos_;  // '' inside a literal
        continue;
      }
      break;
    }
    ++pos_;
    previous_ = "'";
  }

  bool word() {
    in_statement_ = true;
    const std::size_t start = pos_;
    while (pos_ < sql_.size() && is_sql_word_char(sql_[pos_])) ++pos_;
    const std::string word = text::to_ascii_lower(sql_.substr(start, pos_ - start));
    std::size_t next = pos_;
    while (next < sql_.size() && (sql_[next] == ' ' || sql_[next] == '\t')) ++next;
    const bool called = next < sql_.size() && sql_[next] == '(';
    const std::string previous = std::exchange(previous_, word);
    const bool first = statement_words_.empty();
    statement_words_.push_back(word);
    // mysql's own `system CMD` and `source FILE` at the start of a line.
    if (first && (word == "system" || word == "source")) {
      const std::size_t end = std::min(sql_.find('\n', pos_), sql_.size());
      const std::string argument = command_argument(sql_.substr(pos_, end - pos_));
      pos_ = end;
      in_statement_ = false;
      statement_words_.clear();
      return judge_client_command(word, argument);
    }
    if (word == "attach" && first) {
      if (std::optional<std::string> file = next_literal()) attached_.push_back(std::move(*file));
    }
    // VACUUM INTO 'FILE' writes a copy of the database there.
    if (word == "into" && !statement_words_.empty() && statement_words_.front() == "vacuum") {
      if (std::optional<std::string> file = next_literal()) {
        append(effects_,
               rewritten(*file, EffectKind::kWrites, EffectClass::kDatabase, "vacuum", context_));
      }
    }
    if (called) {
      // truncate(x, 2) and replace(a, b, c) are functions; writefile() writes a file.
      return is_exactly_one_of(kRiskyFunctions, word);
    }
    if (word == "program") {
      return std::find(statement_words_.begin(), statement_words_.end(), "copy") !=
             statement_words_.end();
    }
    if (!is_exactly_one_of(kDestroyingWords, word)) return false;
    // ON DELETE CASCADE, ON UPDATE …, SELECT … FOR UPDATE belong to other statements.
    return !((word == "delete" || word == "update") && (previous == "on" || previous == "for"));
  }

  // `.shell CMD`, `\! CMD`, `\o FILE`, `.read FILE`, …: to the end of the line.
  bool client_command() {
    const std::size_t end = std::min(sql_.find('\n', pos_), sql_.size());
    const std::string_view line = sql_.substr(pos_, end - pos_);
    pos_ = end;
    std::size_t name_end = 1;
    if (line.starts_with("\\!") || line.starts_with("\\.")) {
      name_end = 2;
    } else {
      while (name_end < line.size() && is_sql_word_char(line[name_end])) ++name_end;
    }
    const std::string name = text::to_ascii_lower(line.substr(0, name_end));
    const std::string argument = command_argument(line.substr(name_end));
    return judge_client_command(name, argument);
  }

  bool judge_client_command(std::string_view name, const std::string& argument) {
    if (is_exactly_one_of(kShellCommands, name)) return line_asks(argument, context_.nested());
    if (name == ".restore" || name == ".load" ||
        (name == ".open" && argument.find("-new") != std::string::npos)) {
      return true;
    }
    if (argument.starts_with('|')) return line_asks(argument.substr(1), context_.nested());
    if (is_exactly_one_of(kWritingCommands, name) && !argument.empty() &&
        !argument.starts_with('-')) {
      // `.backup ?DB? FILE` and `.save ?DB? FILE` name the file last.
      const bool file_last = name == ".backup" || name == ".save";
      const std::string file =
          file_last ? command_argument(argument.substr(argument.rfind(' ') + 1)) : argument;
      append(effects_,
             rewritten(file, EffectKind::kWrites, EffectClass::kDatabase, name, context_));
      return false;
    }
    if (is_exactly_one_of(kReadingCommands, name) && !argument.empty()) {
      const ShellWord file{argument, argument};
      const auto judge = [&](std::string_view text) {
        return for_reason(EffectClass::kDatabase, sql_effects(text, context_));
      };
      if (std::optional<Effects> run = written_script_effects(file, judge, context_)) {
        append(effects_, std::move(*run));
      }
      return false;
    }
    if (name == "\\copy") return copy_command(argument);
    return false;
  }

  // `\copy TABLE to 'FILE'` writes FILE; `to program 'CMD'` runs CMD.
  bool copy_command(const std::string& argument) {
    const std::string lower = text::to_ascii_lower(argument);
    const std::size_t to = lower.find(" to ");
    if (to == std::string::npos) return false;
    std::string_view target = text::trim(std::string_view(argument).substr(to + 4));
    if (text::to_ascii_lower(target).starts_with("program")) return true;
    target = target.substr(0, target.find(' '));
    append(effects_, rewritten(command_argument(target), EffectKind::kWrites,
                               EffectClass::kDatabase, "\\copy", context_));
    return false;
  }

  // The quoted text after the current word, past a DATABASE keyword; none when none follows.
  std::optional<std::string> next_literal() const {
    std::size_t at = sql_.find_first_not_of(" \t\n", pos_);
    if (at != std::string_view::npos && text::to_ascii_lower(sql_.substr(at, 8)) == "database") {
      at = sql_.find_first_not_of(" \t\n", at + 8);
    }
    if (at == std::string_view::npos || (sql_[at] != '\'' && sql_[at] != '"')) return std::nullopt;
    const std::size_t close = sql_.find(sql_[at], at + 1);
    if (close == std::string_view::npos) return std::nullopt;
    return std::string(sql_.substr(at + 1, close - at - 1));
  }

  std::string_view sql_;
  CheckContext& context_;
  std::vector<std::string> attached_;  // the files ATTACH names
  std::size_t pos_ = 0;
  bool in_statement_ = false;  // a statement has begun and no ";" ended it yet
  std::string previous_;       // the word before, lower case
  std::vector<std::string> statement_words_;
  Effects effects_;
};

// Statements that only read (ATTACH only opens a database: what is written to it is judged by
// the statements that follow), and the words that make any statement write.
constexpr auto kReadingStatements = std::to_array<std::string_view>(
    {"select", "with", "explain", "values", "pragma", "show", "describe", "desc", "begin", "commit",
     "end", "rollback", "attach", "detach"});
constexpr auto kWritingWords = std::to_array<std::string_view>(
    {"insert", "update", "delete", "replace", "create", "drop", "alter", "vacuum", "reindex",
     "analyze", "truncate", "into", "copy", "grant", "revoke", "upsert"});
// The sqlite3 and psql commands that only show something.
constexpr auto kShowingCommands = std::to_array<std::string_view>(
    {".tables",  ".schema",   ".indexes", ".indices", ".fullschema", ".databases", ".dbinfo",
     ".headers", ".header",   ".mode",    ".width",   ".timer",      ".nullvalue", ".separator",
     ".print",   ".echo",     ".help",    ".show",    ".stats",      ".eqp",       ".dump",
     ".quit",    ".exit",     "\\d",      "\\dt",     "\\di",        "\\dv",       "\\df",
     "\\dn",     "\\du",      "\\l",      "\\x",      "\\timing",    "\\pset",     "\\echo",
     "\\q",      "\\conninfo"});

}  // namespace

bool sql_only_reads(std::string_view sql) {
  bool first = true;  // the next word begins a statement
  std::string statement;
  for (std::size_t at = 0; at < sql.size();) {
    const char c = sql[at];
    const std::string_view rest = sql.substr(at);
    if (c == '\'' || c == '"' || c == '`') {
      const std::size_t end = sql.find(c, at + 1);
      at = end == std::string_view::npos ? sql.size() : end + 1;
    } else if (rest.starts_with("--")) {
      at = std::min(sql.find('\n', at), sql.size());
    } else if (rest.starts_with("/*")) {
      const std::size_t end = sql.find("*/", at + 2);
      at = end == std::string_view::npos ? sql.size() : end + 2;
    } else if ((c == '.' || c == '\\') && first) {  // a client command, to the end of its line
      std::size_t end = at + 1;
      while (end < sql.size() && is_sql_word_char(sql[end])) ++end;
      const std::string name = text::to_ascii_lower(sql.substr(at, end - at));
      if (!is_exactly_one_of(kShowingCommands, name) &&
          !is_exactly_one_of(kWritingCommands, name)) {
        return false;
      }
      at = std::min(sql.find('\n', at), sql.size());
    } else if (c == ';') {
      if (statement == "vacuum") return false;  // VACUUM rewrites the database itself
      first = true;
      statement.clear();
      ++at;
    } else if (c == '=' && statement == "pragma") {
      return false;  // PRAGMA name = value sets it
    } else if (is_sql_word_char(c)) {
      std::size_t end = at;
      while (end < sql.size() && is_sql_word_char(sql[end])) ++end;
      const std::string word = text::to_ascii_lower(sql.substr(at, end - at));
      at = end;
      const bool copies = statement == "vacuum" && word == "into";  // VACUUM INTO 'copy.db'
      if (!copies && is_exactly_one_of(kWritingWords, word) && !(first && word == "vacuum")) {
        return false;
      }
      if (first && !is_exactly_one_of(kReadingStatements, word) && word != "vacuum") return false;
      if (first) statement = word;
      if (copies) statement = "vacuum into";
      first = false;
    } else {
      ++at;
    }
  }
  return statement != "vacuum";
}

Effects sql_effects(std::string_view text, CheckContext& context) {
  if (context.depth > kMaxNesting) {
    return {effect(EffectKind::kDestroys, EffectClass::kDatabase, std::string(text))};
  }
  CheckContext nested = context.nested();
  return SqlReader(text, nested).effects();
}

}  // namespace quenlow::services::command_safety
