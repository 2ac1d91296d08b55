#include "services/command_safety/shell_lexer.h"

#include <algorithm>
#include <array>
#include <utility>

#include "services/command_safety/command_words.h"

namespace quenlow::services::command_safety {
namespace {

// Longest first, so that "&&" is never read as two "&".
constexpr std::array<std::string_view, 24> kOperators = {
    ";;&", "&>>", "<<<", "<<-", "&&", "||", ";;", ";&", "|&", "&>", "<<", "<>",
    "<&",  ">>",  ">&",  ">|",  ";",  "&",  "|",  "(",  ")",  "<",  ">",  "\n"};

bool is_blank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

bool is_operator_start(char c) {
  return c == ';' || c == '&' || c == '|' || c == '(' || c == ')' || c == '<' || c == '>' ||
         c == '\n';
}

bool is_name_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// Reserved words after which a "(" still opens a subshell.
constexpr std::array<std::string_view, 10> kCommandOpeners = {
    "!", "{", "if", "then", "else", "elif", "while", "until", "do", "time"};

// "NAME=" and "NAME+=" right before "(": an array assignment.
bool opens_array(std::string_view raw) {
  if (raw.ends_with("+=")) {
    raw.remove_suffix(2);
  } else if (raw.ends_with("=")) {
    raw.remove_suffix(1);
  } else {
    return false;
  }
  return !raw.empty() && !(raw[0] >= '0' && raw[0] <= '9') &&
         std::all_of(raw.begin(), raw.end(), is_name_char);
}

bool is_redirection(std::string_view op) {
  return op.front() == '<' || op.front() == '>' || op == "&>" || op == "&>>";
}

// "2" in "2>&1" and "{fd}" in "{fd}<file": the descriptor a redirection applies to.
bool is_descriptor_word(std::string_view raw) {
  if (!raw.empty() &&
      std::all_of(raw.begin(), raw.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return true;
  }
  return raw.size() > 2 && raw.front() == '{' && raw.back() == '}' &&
         std::all_of(raw.begin() + 1, raw.end() - 1, is_name_char);
}

// The character after a "$" that makes it a parameter: a name, a digit or a special parameter.
bool starts_parameter(char c) {
  return is_name_char(c) || std::string_view("@*#?$!-").find(c) != std::string_view::npos;
}

// Watches the unquoted characters of a word for a glob ("*", "?", "[…]") or a brace expansion
// ("{a,b}", "{1..3}").
class PatternScan {
 public:
  void add(char c) {
    if (c == '*' || c == '?') found_ = true;
    if (c == '[') bracket_ = true;
    if (c == ']' && bracket_) found_ = true;
    if (c == '{') ++braces_;
    if (braces_ > 0 && (c == ',' || (c == '.' && previous_ == '.'))) list_ = true;
    if (c == '}' && braces_ > 0) {
      --braces_;
      found_ = found_ || list_;
    }
    previous_ = c;
  }
  bool found() const { return found_; }

 private:
  bool found_ = false;
  bool bracket_ = false;
  bool list_ = false;
  int braces_ = 0;
  char previous_ = 0;
};

class Lexer {
 public:
  explicit Lexer(std::string_view text) : text_(text) {}

  ShellScan run() {
    while (pos_ < text_.size()) {
      const char c = text_[pos_];
      if (is_blank(c)) {
        ++pos_;
      } else if (c == '#') {
        while (pos_ < text_.size() && text_[pos_] != '\n') ++pos_;
      } else if (c == '(') {
        read_parenthesis();
      } else if (is_operator_start(c) && !opens_process_substitution()) {
        read_operator();
      } else {
        read_word();
      }
    }
    end_command(";");
    return std::move(scan_);
  }

 private:
  enum class Pending { kNone, kTarget, kHereDocDelimiter, kStrippedHereDocDelimiter };

  struct HereDoc {
    std::string delimiter;
    bool strip_tabs = false;
    bool expands = false;
    std::size_t command = kNoCommand;  // the command it feeds, once that has ended
  };
  static constexpr std::size_t kNoCommand = static_cast<std::size_t>(-1);

  bool opens_process_substitution() const {
    return (text_[pos_] == '<' || text_[pos_] == '>') && pos_ + 1 < text_.size() &&
           text_[pos_ + 1] == '(';
  }

  void read_operator() {
    std::string_view op;
    for (const std::string_view candidate : kOperators) {
      if (text_.substr(pos_).starts_with(candidate)) {
        op = candidate;
        break;
      }
    }
    pos_ += op.size();
    if (is_redirection(op)) {
      pending_ = op == "<<"    ? Pending::kHereDocDelimiter
                 : op == "<<-" ? Pending::kStrippedHereDocDelimiter
                               : Pending::kTarget;
      pending_op_ = op;
      return;
    }
    pending_ = Pending::kNone;
    end_command(op);
    if (op == "\n") skip_here_doc_bodies();
  }

  void end_command(std::string_view op) {
    const bool case_pattern = op == ")" && depth_ == 0;
    const bool empty = current_.words.empty() && current_.redirections.empty();
    if (!empty && !case_pattern) {
      for (HereDoc& doc : here_docs_) {
        if (doc.command == kNoCommand) doc.command = scan_.commands.size();
      }
      current_.piped = std::exchange(piped_, false);
      scan_.commands.push_back(std::move(current_));
    }
    current_ = {};
    if (op == "|" || op == "|&") piped_ = true;
    if (op == "(") ++depth_;
    if (op == ")" && depth_ > 0) --depth_;
  }

  // A "(" that opens a subshell or a group of a function, or one that no shell would accept.
  void read_parenthesis() {
    if (at_command_start()) {
      read_operator();
    } else if (names_function(1) && closes_at_once(pos_ + 1)) {
      define_function(std::move(current_.words.back().value));  // "name ()": no command
      current_.words.clear();
      skip_function_parentheses();
    } else {
      read_word(true);
    }
  }

  // True while only reserved words that a command may follow have been read.
  bool at_command_start() const {
    return std::all_of(current_.words.begin(), current_.words.end(), [](const ShellWord& word) {
      return std::find(kCommandOpeners.begin(), kCommandOpeners.end(), word.raw) !=
             kCommandOpeners.end();
    });
  }

  // True when the words read so far are `name` words of a definition header: the name alone
  // (`names` 1) or nothing yet (0), optionally after the keyword "function".
  bool names_function(std::size_t names) const {
    const std::vector<ShellWord>& words = current_.words;
    if (words.size() == names) return true;
    return words.size() == names + 1 && words.front().raw == "function";
  }

  bool closes_at_once(std::size_t i) const {
    while (i < text_.size() && is_blank(text_[i])) ++i;
    return i < text_.size() && text_[i] == ')';
  }

  void skip_function_parentheses() {
    pos_ = text_.find(')', pos_) + 1;
    end_command(";");
  }

  void define_function(std::string name) {
    scan_.functions.push_back({std::move(name), scan_.commands.size()});
  }

  // `literal_parenthesis`: a leading "(" belongs to the word.
  void read_word(bool literal_parenthesis = false) {
    ShellWord word;
    PatternScan pattern;
    while (pos_ < text_.size()) {
      const char c = text_[pos_];
      if (c == '\\') {
        read_escape(word);
      } else if (c == '\'') {
        read_single_quoted(word);
      } else if (c == '"') {
        read_double_quoted(word);
      } else if (c == '$') {
        read_dollar(word);
      } else if (c == '`') {
        read_backticks(word);
      } else if (opens_process_substitution()) {
        read_substitution(word, 2);
      } else if (c == '(' && !word.raw.empty()) {
        if (opens_array(word.raw)) {
          append_as_written(word, std::min(substitution_end(text_, pos_ + 1) + 1, text_.size()));
        } else if (names_function(0) && closes_at_once(pos_ + 1)) {
          define_function(std::move(word.value));  // "name()": a definition, not a command
          current_.words.clear();
          skip_function_parentheses();
          return;
        } else {
          word.raw += c;  // a syntax error to a shell
          word.value += c;
          ++pos_;
        }
      } else if (c == '(' && literal_parenthesis) {
        word.raw += c;
        word.value += c;
        ++pos_;
      } else if (is_blank(c) || is_operator_start(c)) {
        break;
      } else {
        pattern.add(c);
        word.raw += c;
        word.value += c;
        ++pos_;
      }
    }
    if (word.raw.empty()) return;  // only continuations
    word.pattern = pattern.found();
    const bool before_redirection =
        pos_ < text_.size() && (text_[pos_] == '<' || text_[pos_] == '>');
    if (before_redirection && is_descriptor_word(word.raw)) return;
    take_word(std::move(word));
  }

  void take_word(ShellWord word) {
    const Pending pending = std::exchange(pending_, Pending::kNone);
    if (pending == Pending::kNone) {
      current_.words.push_back(std::move(word));
    } else if (pending == Pending::kTarget) {
      current_.redirections.push_back({std::string(pending_op_), std::move(word)});
    } else {
      const bool quoted = word.raw.find_first_of("'\"\\") != std::string::npos;
      here_docs_.push_back({word.value, pending == Pending::kStrippedHereDocDelimiter, !quoted});
    }
  }

  void read_escape(ShellWord& word) {
    if (pos_ + 1 >= text_.size()) {
      word.raw += '\\';
      word.value += '\\';
      ++pos_;
      return;
    }
    const char next = text_[pos_ + 1];
    pos_ += 2;
    if (next == '\n') return;  // a continuation
    word.raw += '\\';
    word.raw += next;
    word.value += next;
  }

  void read_single_quoted(ShellWord& word) {
    const std::size_t close = std::min(text_.find('\'', pos_ + 1), text_.size());
    word.raw += text_.substr(pos_, close + 1 - pos_);
    word.value += text_.substr(pos_ + 1, close - pos_ - 1);
    pos_ = std::min(close + 1, text_.size());
  }

  void read_double_quoted(ShellWord& word) {
    word.raw += '"';
    ++pos_;
    while (pos_ < text_.size() && text_[pos_] != '"') {
      const char c = text_[pos_];
      if (c == '\\' && pos_ + 1 < text_.size() &&
          std::string_view("$`\"\\\n").find(text_[pos_ + 1]) != std::string_view::npos) {
        const char next = text_[pos_ + 1];
        pos_ += 2;
        if (next == '\n') continue;
        word.raw += c;
        word.raw += next;
        word.value += next;
      } else if (c == '$' && pos_ + 1 < text_.size() &&
                 (text_[pos_ + 1] == '(' || text_[pos_ + 1] == '{')) {
        read_dollar(word);
      } else if (c == '$' && pos_ + 1 < text_.size() && starts_parameter(text_[pos_ + 1])) {
        word.expands = true;
        word.raw += c;
        word.value += c;
        ++pos_;
      } else if (c == '`') {
        read_backticks(word);
      } else {
        word.raw += c;
        word.value += c;
        ++pos_;
      }
    }
    if (pos_ < text_.size()) {
      word.raw += '"';
      ++pos_;
    }
  }

  void read_dollar(ShellWord& word) {
    const char next = pos_ + 1 < text_.size() ? text_[pos_ + 1] : '\0';
    if (next == '(') {
      read_substitution(word, 2);
    } else if (next == '{') {
      const std::size_t close =
          std::min(matching_close(text_, pos_ + 2, '{', '}'), text_.size() - 1);
      collect_substitutions(text_.substr(pos_ + 2, close - pos_ - 2));  // ${x:-$(…)}
      word.expands = true;
      append_as_written(word, close + 1);
    } else if (next == '\'') {
      read_ansi_c_quoted(word);
    } else if (next == '"') {
      word.raw += '$';
      ++pos_;
      read_double_quoted(word);
    } else {
      word.expands = word.expands || starts_parameter(next) || next == '[';  // $x, $1, $@, $[…]
      append_as_written(word, pos_ + 1);
    }
  }

  // "$(…)", "<(…)" and ">(…)", whose script starts `opener` bytes on.
  void read_substitution(ShellWord& word, std::size_t opener) {
    const std::size_t inner = pos_ + opener;
    const std::size_t close = substitution_end(text_, inner);
    scan_.substitutions.emplace_back(text_.substr(inner, close - inner));
    word.expands = true;
    append_as_written(word, std::min(close + 1, text_.size()));
  }

  void read_backticks(ShellWord& word) {
    const std::size_t close = backtick_end(text_, pos_ + 1);
    scan_.substitutions.emplace_back(text_.substr(pos_ + 1, close - pos_ - 1));
    word.expands = true;
    append_as_written(word, std::min(close + 1, text_.size()));
  }

  // An expansion: kept in both forms as written, up to `end`.
  void append_as_written(ShellWord& word, std::size_t end) {
    const std::string_view part = text_.substr(pos_, end - pos_);
    word.raw += part;
    word.value += part;
    pos_ = end;
  }

  // $'…' with its backslash escapes decoded.
  void read_ansi_c_quoted(ShellWord& word) {
    const std::size_t start = pos_;
    pos_ += 2;
    while (pos_ < text_.size() && text_[pos_] != '\'') {
      if (text_[pos_] == '\\' && pos_ + 1 < text_.size()) {
        ++pos_;
        read_ansi_c_escape(word.value);
      } else {
        word.value += text_[pos_++];
      }
    }
    pos_ = std::min(pos_ + 1, text_.size());
    word.raw += text_.substr(start, pos_ - start);
  }

  // The escape whose letter is at pos_.
  void read_ansi_c_escape(std::string& out) {
    static constexpr std::string_view kLetters = "abefnrtv";
    static constexpr std::string_view kCodes = "\a\b\x1b\f\n\r\t\v";
    const char c = text_[pos_++];
    if (const auto k = kLetters.find(c); k != std::string_view::npos) {
      out += kCodes[k];
    } else if (c == 'E') {
      out += '\x1b';
    } else if (c >= '0' && c <= '7') {
      --pos_;
      decode_octal_escape(text_, pos_, 3, out);
    } else if (c == 'x' || c == 'u' || c == 'U') {
      decode_hex_escape(text_, pos_, c, out);
    } else if (c == 'c' && pos_ < text_.size()) {
      out += static_cast<char>(text_[pos_++] & 0x1F);
    } else {
      out += c;  // \\ \' \" \? and unknown letters
    }
  }

  // The bodies of the here-documents opened on the line that just ended. A body whose delimiter
  // is unquoted still runs its command substitutions.
  void skip_here_doc_bodies() {
    for (const HereDoc& doc : here_docs_) {
      std::string body;
      const std::size_t body_begin = pos_;
      std::size_t body_end = pos_;
      while (pos_ < text_.size()) {
        const std::size_t end = std::min(text_.find('\n', pos_), text_.size());
        std::string_view body_line = text_.substr(pos_, end - pos_);
        pos_ = std::min(end + 1, text_.size());
        if (doc.strip_tabs)
          body_line.remove_prefix(std::min(body_line.find_first_not_of('\t'), body_line.size()));
        if (body_line == doc.delimiter) break;
        if (doc.expands) collect_substitutions(body_line);
        body.append(body_line).append("\n");
        body_end = pos_;
      }
      if (doc.command < scan_.commands.size()) {
        scan_.commands[doc.command].here_documents.push_back(std::move(body));
        scan_.here_document_bodies.push_back({body_begin, body_end, doc.command});
      }
    }
    here_docs_.clear();
  }

  // Substitutions in a here-document body or a parameter expansion, where quotes are not read.
  void collect_substitutions(std::string_view body) {
    for (std::size_t i = 0; i < body.size(); ++i) {
      if (body[i] == '\\') {
        ++i;
      } else if (body[i] == '$' && i + 1 < body.size() && body[i + 1] == '(') {
        const std::size_t close = substitution_end(body, i + 2);
        scan_.substitutions.emplace_back(body.substr(i + 2, close - i - 2));
        i = close;
      } else if (body[i] == '`') {
        const std::size_t close = backtick_end(body, i + 1);
        scan_.substitutions.emplace_back(body.substr(i + 1, close - i - 1));
        i = close;
      }
    }
  }

  std::string_view text_;
  std::size_t pos_ = 0;
  ShellScan scan_;
  ShellCommand current_;
  bool piped_ = false;  // the next command reads the output of the one before
  int depth_ = 0;       // open "(" of subshells and function bodies
  Pending pending_ = Pending::kNone;
  std::string_view pending_op_;  // the redirection whose target comes next
  std::vector<HereDoc> here_docs_;
};

}  // namespace

bool ShellCommand::reads_fed_input() const {
  return piped || !here_documents.empty() ||
         std::any_of(redirections.begin(), redirections.end(), [](const Redirection& r) {
           return r.op == "<" || r.op == "<<<" || (r.op == "<&" && r.target.value != "-");
         });
}

std::vector<std::string> ShellCommand::input_texts() const {
  std::vector<std::string> texts = here_documents;
  for (const Redirection& redirection : redirections) {
    if (redirection.op == "<<<") texts.push_back(redirection.target.value);
  }
  return texts;
}

ShellScan scan_shell_line(std::string_view line) {
  return Lexer(line).run();
}

}  // namespace quenlow::services::command_safety
