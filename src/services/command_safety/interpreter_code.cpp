/*
 * Reduces source code to a skeleton: comments are dropped and the text of string literals is moved
 * out to a map, so that a search of the skeleton meets calls and not quoted words. read_code makes
 * one CodeReader, whose loop tries a fixed sequence of recognizers at the current byte and copies
 * the byte when none fits. The Syntax of the language switches recognizers on and off. Tests that
 * depend on what came before, such as regular expression or division, look mostly at the skeleton
 * built so far. A literal that may itself run stays in the skeleton as written.
 */
#include "services/command_safety/interpreter_code.h"

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

namespace quenlow::services::command_safety {
namespace {

// How one language writes literals and comments.
struct Syntax {
  std::string_view quotes = {};        // characters that open a literal
  std::string_view shell_quotes = {};  // of those, the ones whose literal runs a shell: kept
  // A literal holding one of these stays in the skeleton as written. An empty entry means no
  // marker and must be skipped when searching, since an empty string is found in any text.
  std::array<std::string_view, 2> interpolations = {};  // markers that make "…" code
  std::string_view line_comment = {};
  std::string_view other_line_comment = {};
  // When false, a marker after code on the same line is copied as code, so the "#" of Perl's
  // `$#list` does not swallow the rest of its line.
  bool comments_anywhere = false;        // else only where a line starts
  bool block_comments = false;           // /* … */
  bool triple_quotes = false;            // '''…''' and """…"""
  bool string_prefixes = false;          // r"…", b'…', f"…"
  bool regex_literals = false;           // /…/ where an operand is expected
  bool sigils = false;                   // $' and $" are variables
  bool char_literals = false;            // ?x
  bool template_literals = false;        // `…` with ${…}
  bool long_brackets = false;            // [[…]] and --[[…]]
  bool perl_quotes = false;              // q qq qw qx m s tr y qr
  bool ruby_percent = false;             // %q %w %x …
  std::string_view heredoc_opener = {};  // "<<" or "<<<"
  bool lisp_calls = false;               // (name args…)
};

// Fields a case leaves out keep their defaults, which turn the feature off.
Syntax syntax_of(Language language) {
  switch (language) {
    case Language::kPython:
      return {.quotes = "'\"",
              .line_comment = "#",
              .comments_anywhere = true,
              .triple_quotes = true,
              .string_prefixes = true};
    // A plain `$name` is no marker: "hi $name" is emptied like any other literal, while "@{[ f()
    // ]}" stays because an expression inside it is evaluated.
    case Language::kPerl:
      return {.quotes = "'\"`",
              .shell_quotes = "`",
              .interpolations = {"@{", "${"},
              .line_comment = "#",
              .regex_literals = true,
              .sigils = true,
              .perl_quotes = true,
              .heredoc_opener = "<<"};
    case Language::kRuby:
      return {.quotes = "'\"`",
              .shell_quotes = "`",
              .interpolations = {"#{"},
              .line_comment = "#",
              .regex_literals = true,
              .sigils = true,
              .char_literals = true,
              .ruby_percent = true,
              .heredoc_opener = "<<"};
    // Template literals get their "${" marker from step, so a "${" inside ordinary quotes does not
    // count as code here.
    case Language::kNode:
      return {.quotes = "'\"",
              .line_comment = "//",
              .comments_anywhere = true,
              .block_comments = true,
              .regex_literals = true,
              .template_literals = true};
    case Language::kPhp:
      return {.quotes = "'\"`",
              .shell_quotes = "`",
              .interpolations = {"{$", "${"},
              .line_comment = "//",
              .other_line_comment = "#",
              .comments_anywhere = true,
              .block_comments = true,
              .heredoc_opener = "<<<"};
    case Language::kLua:
      return {
          .quotes = "'\"", .line_comment = "--", .comments_anywhere = true, .long_brackets = true};
    case Language::kR:
      return {.quotes = "'\"", .line_comment = "#", .comments_anywhere = true};
    case Language::kExpect:
      // A "[" inside a quoted Tcl string starts a command substitution, so a string holding one is
      // kept as code. Single quotes are ordinary characters in Tcl and open nothing.
      return {.quotes = "\"", .interpolations = {"[", {}}, .line_comment = "#"};
    case Language::kAwk:
      return {
          .quotes = "\"", .line_comment = "#", .comments_anywhere = true, .regex_literals = true};
    case Language::kEmacs:
      return {.quotes = "\"",
              .line_comment = ";",
              .comments_anywhere = true,
              .char_literals = true,
              .lisp_calls = true};
    case Language::kVim:
      break;
  }
  // Vim would get this empty syntax, but read_code answers for Vim before a reader is made.
  return {};
}

// Calls whose string arguments are code or a name the code looks up: such literals may run.
constexpr auto kCodeTakingNames = std::to_array<std::string_view>({"require",
                                                                   "import",
                                                                   "__import__",
                                                                   "import_module",
                                                                   "getattr",
                                                                   "eval",
                                                                   "exec",
                                                                   "execfile",
                                                                   "compile",
                                                                   "Function",
                                                                   "send",
                                                                   "public_send",
                                                                   "__send__",
                                                                   "method",
                                                                   "instance_eval",
                                                                   "class_eval",
                                                                   "module_eval",
                                                                   "instance_exec",
                                                                   "const_get",
                                                                   "constantize",
                                                                   "load",
                                                                   "loadstring",
                                                                   "dofile",
                                                                   "loadfile",
                                                                   "assert",
                                                                   "create_function",
                                                                   "call_user_func",
                                                                   "call_user_func_array",
                                                                   "parse",
                                                                   "str2lang",
                                                                   "str2expression",
                                                                   "runInThisContext",
                                                                   "runInNewContext",
                                                                   "runInContext",
                                                                   "Script",
                                                                   "__getattribute__",
                                                                   "attrgetter",
                                                                   "methodcaller",
                                                                   "do",
                                                                   "can",
                                                                   "setTimeout",
                                                                   "setInterval",
                                                                   "read",
                                                                   "read-from-string",
                                                                   "intern",
                                                                   "funcall"});

// Words after which an expression starts, so that "/" opens a regular expression.
constexpr auto kExpressionKeywords = std::to_array<std::string_view>(
    {"return", "typeof", "case", "do", "else", "in", "of",     "void",  "delete", "new",   "throw",
     "yield",  "await",  "and",  "or", "not",  "if", "unless", "while", "until",  "split", "grep"});

constexpr std::array<std::string_view, 9> kPerlQuoteOperators = {"q", "qq", "qw", "qx", "m",
                                                                 "s", "tr", "y",  "qr"};

// ASCII only, and without "-": the scans that must take in Lisp names such as `read-from-string`
// add the dash themselves.
bool is_word_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// A character that is no bracket closes itself. Callers compare the result with `open` to learn
// whether the delimiter can nest.
char closing_bracket(char open) {
  switch (open) {
    case '(':
      return ')';
    case '[':
      return ']';
    case '{':
      return '}';
    case '<':
      return '>';
    default:
      return open;
  }
}

class CodeReader {
 public:
  // Keeps a view of the code, so the text must outlive the reader.
  CodeReader(Language language, std::string_view code)
      : syntax_(syntax_of(language)), code_(code) {}

  // Ends because step moves pos_ forward by at least one byte in each of its branches; a new
  // branch must do the same. The result is moved out, so a reader is good for one run.
  CodeText run() {
    while (pos_ < code_.size()) step();
    return std::move(text_);
  }

 private:
  // An opener seen on the current line, waiting for its body. Several can wait at once, as in
  // `f(<<A, <<B)`, and their bodies follow in the order of the openers.
  struct PendingHereDoc {
    std::string tag;
    bool indented = false;  // its closing tag may be indented
    bool interpolates = false;
    // Offset in the skeleton of the `""` put where the opener stood, and the key of its entry in
    // the literals.
    std::size_t placeholder = 0;
  };

  // The order of the branches matters: the special readings of a quote, such as `$'`, `?"` and
  // `r"`, come before the plain one. A recognizer that returns false must leave pos_ and the
  // skeleton as they were, because the next one starts from the same byte.
  void step() {
    const char c = code_[pos_];
    // Comes first so that the apostrophe in a comment like `# don't` opens no literal.
    if (skip_comment()) return;
    if (c == '\n') {
      out() += c;
      ++pos_;
      // The bodies of here-documents opened on the line just ended start at this byte, so they are
      // taken before anything else reads them as code.
      read_here_doc_bodies();
    } else if (syntax_.sigils && (c == '$' || c == '@') && pos_ + 1 < code_.size() &&
               (code_[pos_ + 1] == '\'' || code_[pos_ + 1] == '"' || code_[pos_ + 1] == '`')) {
      copy(2);  // $' and $" are variables
    } else if (syntax_.char_literals && c == '?' && reads_char_literal()) {
      // Three characters for an escaped one (`?\n`), two for a plain one (`?a`). Copying them
      // together keeps the quote in `?"` from opening a string.
      copy(code_[pos_ + 1] == '\\' ? 3 : 2);
    } else if (syntax_.string_prefixes && reads_prefixed_literal()) {
      // read by reads_prefixed_literal
    } else if (syntax_.quotes.find(c) != std::string_view::npos) {
      // Only double quotes interpolate. Backquotes need no marker check, as their literal runs and
      // is kept whatever it holds.
      read_quoted(c, c == '"', syntax_.shell_quotes.find(c) != std::string_view::npos);
    } else if (syntax_.template_literals && c == '`') {
      read_quoted('`', true, false, {"${", {}});
    } else if (syntax_.long_brackets && c == '[' && read_long_bracket(false)) {
      // read
    } else if (syntax_.perl_quotes && read_perl_quote()) {
      // read
    } else if (syntax_.ruby_percent && c == '%' && read_ruby_percent()) {
      // read
    } else if (syntax_.regex_literals && c == '/' && expects_operand() && read_regex()) {
      // read
    } else if (!syntax_.heredoc_opener.empty() && read_here_doc_opener()) {
      // read
    } else {
      // Pushed before the copy, so that the offset is that of the "(" itself. Brackets inside
      // literals never get here, as those are consumed whole, and a ")" with no partner is
      // ignored.
      if (c == '(') parens_.push_back(out().size());
      if (c == ')' && !parens_.empty()) parens_.pop_back();
      copy(1);
    }
  }

  std::string& out() { return text_.skeleton; }

  void copy(std::size_t count) {
    // An escaped character literal cut off by the end of the code asks for more than is left.
    // Without the limit pos_ would pass the end and later subtractions from the size would wrap
    // round.
    count = std::min(count, code_.size() - pos_);
    out() += code_.substr(pos_, count);
    pos_ += count;
  }

  bool at_line_start() const {
    // At position 0, `pos_ - 1` would wrap and rfind would search the whole text, giving a newline
    // that lies after pos_.
    const std::size_t newline = pos_ == 0 ? std::string_view::npos : code_.rfind('\n', pos_ - 1);
    const std::size_t from = newline == std::string_view::npos ? 0 : newline + 1;
    return code_.substr(from, pos_ - from).find_first_not_of(" \t") == std::string_view::npos;
  }

  bool starts_comment(std::string_view marker) const {
    // The empty marker must be refused here: starts_with accepts it everywhere, and all code would
    // count as a comment.
    if (marker.empty() || !code_.substr(pos_).starts_with(marker)) return false;
    if (marker == "#" && syntax_.other_line_comment == "#" &&
        code_.substr(pos_).starts_with("#[")) {
      return false;  // a PHP attribute
    }
    return syntax_.comments_anywhere || at_line_start();
  }

  bool skip_comment() {
    if (syntax_.block_comments && code_.substr(pos_).starts_with("/*")) {
      const std::size_t end = code_.find("*/", pos_ + 2);
      pos_ = end == std::string_view::npos ? code_.size() : end + 2;
      out() += ' ';
      return true;
    }
    if (!starts_comment(syntax_.line_comment) && !starts_comment(syntax_.other_line_comment)) {
      return false;
    }
    if (syntax_.long_brackets && code_.substr(pos_).starts_with("--[")) {
      // read_long_bracket expects pos_ on the first "[". If it declines, as for `--[x`, the bytes
      // passed belong to a line comment anyway and the line is skipped below.
      pos_ += 2;
      if (read_long_bracket(true)) return true;
    }
    // Stops on the newline, not after it: step still has to copy it and read the here-documents
    // that the line opened.
    pos_ = std::min(code_.find('\n', pos_), code_.size());
    return true;
  }

  // Ruby's ?a and Emacs Lisp's ?a: a character, not a ternary operator or part of a name.
  bool reads_char_literal() const {
    if (pos_ + 1 >= code_.size()) return false;
    // A "?" joined to a name is part of it, as in Ruby's `empty?` or a dashed Lisp name.
    if (pos_ > 0 && (is_word_char(code_[pos_ - 1]) || code_[pos_ - 1] == '-')) return false;
    if (syntax_.lisp_calls) return true;
    const std::size_t after = code_[pos_ + 1] == '\\' ? pos_ + 3 : pos_ + 2;
    // In `[?a, 1]` the "[" calls for an operand and a comma follows the character, so it is a
    // literal. In `x ? a : b` the name x comes before, so it is the ternary operator.
    return expects_operand() && (after >= code_.size() || !is_word_char(code_[after]));
  }

  // Python's r"…", b'…', f"…" (an f-string with braces is code).
  bool reads_prefixed_literal() {
    // In `bar"` the r ends a longer name and is no prefix.
    if (pos_ > 0 && is_word_char(code_[pos_ - 1])) return false;
    std::size_t end = pos_;
    // At most two letters are taken, enough for pairs such as `rb` and `fr`.
    while (end < code_.size() && end - pos_ < 2 &&
           std::string_view("rRbBuUfF").find(code_[end]) != std::string_view::npos) {
      ++end;
    }
    if (end == pos_ || end >= code_.size() || (code_[end] != '\'' && code_[end] != '"')) {
      return false;
    }
    const std::string_view prefix = code_.substr(pos_, end - pos_);
    const bool formatted = prefix.find_first_of("fF") != std::string_view::npos;
    // The prefix goes to the skeleton by itself, so `b'ab'` becomes `b""`, and the literal's key
    // is the offset after the prefix. This also leaves pos_ on the quote, where read_quoted must
    // start.
    copy(end - pos_);
    read_quoted(code_[pos_], formatted, false, {"{", {}});
    return true;
  }

  // A literal opened by `quote` at pos_ (three of them for a triple-quoted one).
  void read_quoted(char quote, bool interpolates, bool runs,
                   std::array<std::string_view, 2> markers = {}) {
    const std::size_t start = pos_;
    // An empty string is not mistaken for a triple quote, since its third character differs: `"")`
    // is read as two quotes.
    const bool triple = syntax_.triple_quotes && code_.substr(pos_, 3) == std::string(3, quote);
    const std::string closer = triple ? std::string(3, quote) : std::string(1, quote);
    pos_ += closer.size();
    std::string value;
    while (pos_ < code_.size() && !code_.substr(pos_).starts_with(closer)) {
      // Taking the backslash and its follower together keeps an escaped quote from closing the
      // literal.
      if (code_[pos_] == '\\' && pos_ + 1 < code_.size()) {
        value += unescape(code_[pos_ + 1]);
        pos_ += 2;
      } else {
        value += code_[pos_++];
      }
    }
    // A closed literal leaves the loop with pos_ on its closer, so reaching the end means none was
    // found. Going back to the start and copying the rest hides nothing behind a stray quote.
    if (pos_ >= code_.size()) {
      pos_ = start;
      copy(code_.size() - start);  // left open: the rest stays code
      return;
    }
    pos_ += closer.size();
    // A caller with markers of its own (f-strings, template literals) passes them; the others get
    // the language's.
    if (markers[0].empty()) markers = syntax_.interpolations;
    emit_literal(code_.substr(start, pos_ - start), std::move(value), runs,
                 interpolates ? markers : std::array<std::string_view, 2>{});
  }

  // Only \n and \t turn into control characters; another escaped character stands for itself, so
  // `\'` gives `'`.
  static char unescape(char c) {
    switch (c) {
      case 'n':
        return '\n';
      case 't':
        return '\t';
      default:
        return c;
    }
  }

  // Decides what becomes of a finished literal. `raw` is its source with the quotes, kept when it
  // may run; `value` is its text, stored when it is emptied. The caller has already moved pos_
  // past it, but nothing of it may be in the skeleton yet, as in_code_position looks at what comes
  // before.
  void emit_literal(std::string_view raw, std::string value, bool runs,
                    std::array<std::string_view, 2> markers) {
    const bool interpolated = std::any_of(markers.begin(), markers.end(), [&](std::string_view m) {
      return !m.empty() && value.find(m) != std::string::npos;
    });
    if (runs || interpolated || in_code_position()) {
      out() += raw;
      return;
    }
    // The key is the offset of the first of the two quotes added next, so it is taken before the
    // skeleton grows. `print('hi')` gives the skeleton `print("")` and the entry 6 with the text
    // hi.
    text_.literals[out().size()] = std::move(value);
    out() += "\"\"";
  }

  // The word that ends `out()` before `end`, past blanks.
  std::string_view word_before(std::size_t end) const {
    // The result is a view into the skeleton and holds only until that grows. It is empty when the
    // character before the blanks is punctuation.
    const std::string_view skeleton = text_.skeleton;
    while (end > 0 && (skeleton[end - 1] == ' ' || skeleton[end - 1] == '\t')) --end;
    std::size_t start = end;
    while (start > 0 && (is_word_char(skeleton[start - 1]) || skeleton[start - 1] == '-')) --start;
    return skeleton.substr(start, end - start);
  }

  // The symbol after the "(" at `open` of a Lisp call.
  std::string_view lisp_head(std::size_t open) const {
    // The head can be read from the skeleton because it was copied before its arguments: at the
    // literal in `(eval "x")` the skeleton is `(eval `, which gives `eval`.
    const std::string_view skeleton = text_.skeleton;
    std::size_t start = open + 1;
    while (start < skeleton.size() && skeleton[start] == ' ') ++start;
    std::size_t end = start;
    while (end < skeleton.size() && (is_word_char(skeleton[end]) || skeleton[end] == '-')) ++end;
    return skeleton.substr(start, end - start);
  }

  // An exact match with case: `Function` takes code, `function` does not.
  static bool takes_code(std::string_view name) {
    return std::find(kCodeTakingNames.begin(), kCodeTakingNames.end(), name) !=
           kCodeTakingNames.end();
  }

  // A literal that is code or a name the code looks up: a subscript, an argument of eval,
  // require, getattr and the like (`eval "…"` without parentheses too).
  bool in_code_position() const {
    const std::string_view skeleton = text_.skeleton;
    std::size_t end = skeleton.size();
    while (end > 0 && (skeleton[end - 1] == ' ' || skeleton[end - 1] == '\t')) --end;
    // In `os["system"]` a name stands before the "[", so this is a subscript and the literal is
    // kept. In `x = ["a"]` an "=" stands there, so it is a list and its literal is emptied.
    if (end > 0 && skeleton[end - 1] == '[') {
      std::size_t before = end - 1;
      while (before > 0 && skeleton[before - 1] == ' ') --before;
      // The quote characters cover a subscript on an emptied literal, which ends in `""`.
      if (before > 0 &&
          (is_word_char(skeleton[before - 1]) ||
           std::string_view(")]\"'").find(skeleton[before - 1]) != std::string_view::npos)) {
        return true;
      }
    }
    // The innermost open bracket decides, for an argument in any place: in `getattr(os, "system")`
    // the word before the bracket is `getattr`, so the second argument is kept.
    if (!parens_.empty()) {
      const std::size_t open = parens_.back();
      if (takes_code(syntax_.lisp_calls ? lisp_head(open) : word_before(open))) return true;
    }
    // `end` is below the size only when blanks were passed, so the word and the literal must be
    // apart, as in `eval "x"`. Lisp is left out because the word before a literal there may be
    // just another argument.
    return end < skeleton.size() && !syntax_.lisp_calls && takes_code(word_before(end));
  }

  bool expects_operand() const {
    const std::string_view skeleton = text_.skeleton;
    std::size_t end = skeleton.size();
    while (end > 0 && (skeleton[end - 1] == ' ' || skeleton[end - 1] == '\t')) --end;
    // Nothing before it: the code starts with an operand.
    if (end == 0) return true;
    const char last = skeleton[end - 1];
    // The newline counts as an operator here, and the loop above does not pass it, so a "/" that
    // starts a line can open a pattern.
    if (std::string_view("(,=:[!&|?{};~+-*%<>^\n").find(last) != std::string_view::npos) {
      return true;
    }
    // After a closing bracket or an emptied literal a value has ended, so "/" divides. After a
    // word it divides too, unless the word is a keyword: `a / b` against `return /b/`.
    if (!is_word_char(last)) return false;
    const std::string_view word = word_before(end);
    return std::find(kExpressionKeywords.begin(), kExpressionKeywords.end(), word) !=
           kExpressionKeywords.end();
  }

  // Lua's [[…]] and [==[…]==] at pos_, a string or (`comment`) a comment's body.
  bool read_long_bracket(bool comment) {
    std::size_t level_end = pos_ + 1;
    while (level_end < code_.size() && code_[level_end] == '=') ++level_end;
    // A single bracket, as in `t[1]`, is an index or a table key and is left to step.
    if (level_end >= code_.size() || code_[level_end] != '[') return false;
    // The closer must carry as many "=" as the opener. For `[==[` at 0, level_end is 3, 3 - 0 - 1
    // gives 2, and the closer is `]==]`, so a `]]` inside the text does not end it.
    const std::string closer = "]" + std::string(level_end - pos_ - 1, '=') + "]";
    const std::size_t start = pos_;
    const std::size_t end = code_.find(closer, level_end + 1);
    if (end == std::string_view::npos) {
      // A string left open stays visible as code; a comment left open is dropped to the end.
      if (!comment) copy(code_.size() - pos_);
      pos_ = code_.size();
      return true;
    }
    pos_ = end + closer.size();
    if (comment) return true;
    const std::size_t body = level_end + 1;
    // The text is stored without unescaping, as Lua's long brackets have no escapes. It is still
    // kept as code where it is an argument of `load` and the like.
    emit_literal(code_.substr(start, pos_ - start), std::string(code_.substr(body, end - body)),
                 false, {});
    return true;
  }

  // From the opening delimiter at pos_ past its closing one; brackets nest, escapes are skipped.
  std::optional<std::string> read_delimited() {
    const char open = code_[pos_];
    const char close = closing_bracket(open);
    // Counts inner pairs of the same bracket. In `{a{b}c}` the inner "{" makes it 1 and its "}"
    // makes it 0 again, so the last "}" closes and the body is `a{b}c`. A delimiter that closes
    // itself never nests.
    int depth = 0;
    std::string body;
    for (++pos_; pos_ < code_.size(); ++pos_) {
      const char c = code_[pos_];
      if (c == '\\' && pos_ + 1 < code_.size()) {
        body += code_[++pos_];
      } else if (c == close && depth == 0) {
        ++pos_;
        return body;
      } else {
        if (open != close && c == open) ++depth;
        if (open != close && c == close) --depth;
        body += c;
      }
    }
    // Nothing closed it and pos_ is at the end. The caller has to put pos_ back.
    return std::nullopt;
  }

  // The characters refused here are those that follow an ordinary name: `y => 1`, `$h{s}` and `(q,
  // 1)` hold no quote operators.
  static bool is_perl_delimiter(char c) {
    return !is_word_char(c) && c != ' ' && c != '\t' && c != '\n' &&
           std::string_view(",;)}]>=").find(c) == std::string_view::npos;
  }

  // q, qq, qw, qx, m, s, tr, y and qr with their delimiters.
  bool read_perl_quote() {
    if (!is_word_char(code_[pos_])) return false;
    // After a sigil, an arrow or a "::" the word is a variable or a method, as in `$s` or `$x->y`.
    if (pos_ > 0 && (is_word_char(code_[pos_ - 1]) ||
                     std::string_view("$@%&*>:").find(code_[pos_ - 1]) != std::string_view::npos)) {
      return false;
    }
    std::size_t end = pos_;
    while (end < code_.size() && is_word_char(code_[end])) ++end;
    // The whole word is compared, so a name that merely starts with an operator's letter, such as
    // `sub`, does not match.
    const std::string_view word = code_.substr(pos_, end - pos_);
    if (end >= code_.size() || !is_perl_delimiter(code_[end]) ||
        std::find(kPerlQuoteOperators.begin(), kPerlQuoteOperators.end(), word) ==
            kPerlQuoteOperators.end()) {
      return false;
    }
    const std::size_t start = pos_;
    pos_ = end;
    const char open = code_[pos_];
    std::optional<std::string> body = read_delimited();
    // These have a second part. Its text is read only to get past it; the stored value is the
    // first part.
    if (body && (word == "s" || word == "tr" || word == "y")) {
      if (open != closing_bracket(open)) {
        while (pos_ < code_.size() && (code_[pos_] == ' ' || code_[pos_] == '\n')) ++pos_;
      } else {
        // In `s/a/b/` the first read ends at 4, after the middle "/". Going back to 3 makes that
        // slash open the second part, which ends at 6. With brackets, `s{a}{b}`, the second part
        // has an opener of its own.
        --pos_;  // the closing delimiter opens the replacement
      }
      if (pos_ >= code_.size() || !read_delimited()) body.reset();
    }
    if (!body) {
      pos_ = start;
      copy(code_.size() - start);
      return true;
    }
    const std::size_t flags = pos_;
    while (pos_ < code_.size() && is_word_char(code_[pos_])) ++pos_;
    const std::string_view raw = code_.substr(start, pos_ - start);
    // qx runs a shell, s///e its replacement as code; patterns run what regex_runs_code finds.
    const bool evaluates =
        word == "s" && code_.substr(flags, pos_ - flags).find('e') != std::string_view::npos;
    // `raw` spans the pattern and the replacement, so a marker in either one keeps the whole
    // operator as code.
    const bool pattern = word == "m" || word == "qr" || word == "s";
    const bool runs = word == "qx" || evaluates || (pattern && regex_runs_code(raw));
    emit_literal(raw, std::move(*body), runs,
                 word == "qq" ? syntax_.interpolations : std::array<std::string_view, 2>{});
    return true;
  }

  // Ruby's %q(…), %Q[…], %w{…}, %i<…>, %(…), %x(…) and %r{…}.
  bool read_ruby_percent() {
    std::size_t at = pos_ + 1;
    char type = 0;
    if (at < code_.size() &&
        std::string_view("qQwWiIxrs").find(code_[at]) != std::string_view::npos) {
      type = code_[at++];
    }
    // A "%" before a word, a blank or "=" is the modulo operator or a format, not a literal.
    if (at >= code_.size() || is_word_char(code_[at]) || code_[at] == ' ' || code_[at] == '\n' ||
        code_[at] == '=') {
      return false;
    }
    // `puts %w[a b]` has a plain name before it, which expects_operand takes for a value; the
    // blank before "%" lets it count as an argument. Without a blank, `x%(y)` stays a modulo.
    const bool spaced_argument = pos_ > 0 && code_[pos_ - 1] == ' ';
    if (!expects_operand() && !spaced_argument) return false;
    const std::size_t start = pos_;
    pos_ = at;
    std::optional<std::string> body = read_delimited();
    if (!body) {
      pos_ = start;
      copy(code_.size() - start);
      return true;
    }
    // A shell command (%x) and a pattern (%r) are kept as written, whatever they hold.
    const bool runs = type == 'x' || type == 'r';
    const bool interpolates = type == 0 || type == 'Q' || type == 'W' || type == 'I';
    emit_literal(code_.substr(start, pos_ - start), std::move(*body), runs,
                 interpolates ? syntax_.interpolations : std::array<std::string_view, 2>{});
    return true;
  }

  // /…/ with its flags; false when no "/" closes it on its line (a division after all).
  bool read_regex() {
    const std::size_t start = pos_;
    std::size_t i = pos_ + 1;
    // Inside [...] a "/" is an ordinary character: `/[/]/` ends at its last slash.
    bool in_class = false;
    for (; i < code_.size() && code_[i] != '\n'; ++i) {
      const char c = code_[i];
      if (c == '\\') {
        ++i;
      } else if (c == '[') {
        in_class = true;
      } else if (c == ']') {
        in_class = false;
      } else if (c == '/' && !in_class) {
        break;
      }
    }
    // An escape at the very end can push i past the size, so the bound is tested before the
    // character. Nothing has been changed yet, so step can still copy the "/" as a division.
    if (i >= code_.size() || code_[i] != '/') return false;
    pos_ = i + 1;
    while (pos_ < code_.size() && is_word_char(code_[pos_])) ++pos_;
    const std::string_view raw = code_.substr(start, pos_ - start);
    out() += regex_runs_code(raw) ? raw : std::string_view("/_/");
    return true;
  }

  // A pattern that interpolates or holds a Perl code block ((?{…}), (??{…})) runs code.
  bool regex_runs_code(std::string_view pattern) const {
    return pattern.find("(?{") != std::string_view::npos ||
           pattern.find("(??{") != std::string_view::npos ||
           std::any_of(syntax_.interpolations.begin(), syntax_.interpolations.end(),
                       [&](std::string_view m) {
                         return !m.empty() && pattern.find(m) != std::string_view::npos;
                       });
  }

  // <<TAG, <<"TAG", <<'TAG', <<~TAG (Perl, Ruby) and <<<TAG (PHP): a literal on the next lines.
  bool read_here_doc_opener() {
    const std::string_view opener = syntax_.heredoc_opener;
    if (!code_.substr(pos_).starts_with(opener)) return false;
    std::size_t at = pos_ + opener.size();
    // In Perl and Ruby a third "<" means this is not a here-document.
    if (opener == "<<" && at < code_.size() && code_[at] == '<') return false;
    // PHP needs no sign for an indented closing tag; Perl and Ruby mark it with "~" or "-".
    bool indented = opener == "<<<";
    if (opener == "<<" && at < code_.size() && (code_[at] == '~' || code_[at] == '-')) {
      indented = true;
      ++at;
    }
    while (opener == "<<<" && at < code_.size() && code_[at] == ' ') ++at;
    if (at >= code_.size()) return false;
    char quote = 0;
    if (code_[at] == '"' || code_[at] == '\'') quote = code_[at++];
    std::size_t end = at;
    while (end < code_.size() && is_word_char(code_[end])) ++end;
    // A tag cannot start with a digit, so `1 <<2` stays a shift.
    if (end == at || (code_[at] >= '0' && code_[at] <= '9')) return false;
    const std::string_view tag = code_.substr(at, end - at);
    // A bare tag in Ruby is upper case, so that `a <<b` stays a shift or push.
    if (quote == 0 && syntax_.ruby_percent &&
        std::any_of(tag.begin(), tag.end(), [](char c) { return c >= 'a' && c <= 'z'; })) {
      return false;
    }
    if (quote != 0) {
      if (end >= code_.size() || code_[end] != quote) return false;
      ++end;
    }
    // A bare or double-quoted tag lets the body interpolate; a single-quoted one does not. The
    // offset is taken before the placeholder is added, to match the key used on the next line.
    here_docs_.push_back({std::string(tag), indented, quote != '\'', out().size()});
    // Reserves an entry, filled once the body has been read. It stays empty when the code ends on
    // the opener's line.
    text_.literals[out().size()] = {};
    out() += "\"\"";
    // Only the opener is passed; the rest of its line is still read as code.
    pos_ = end;
    return true;
  }

  void read_here_doc_bodies() {
    for (const PendingHereDoc& doc : here_docs_) {
      std::string body;
      while (pos_ < code_.size()) {
        const std::size_t end = std::min(code_.find('\n', pos_), code_.size());
        const std::string_view line = code_.substr(pos_, end - pos_);
        pos_ = std::min(end + 1, code_.size());
        std::string_view tag_line = line;
        // A line of blanks only has no first character to find, and the limit then removes the
        // whole line.
        if (doc.indented)
          tag_line.remove_prefix(std::min(line.find_first_not_of(" \t"), line.size()));
        // An indented tag may be followed by more code: `EOT;` closes the document, `EOTX` does
        // not. Without indentation the line must be the tag and nothing else. If no line matches,
        // the body runs to the end of the code.
        if (tag_line.starts_with(doc.tag) &&
            (tag_line.size() == doc.tag.size() || !is_word_char(tag_line[doc.tag.size()])) &&
            (doc.indented || tag_line.size() == doc.tag.size())) {
          break;
        }
        body.append(line).append("\n");
      }
      const bool interpolated =
          doc.interpolates && std::any_of(syntax_.interpolations.begin(),
                                          syntax_.interpolations.end(), [&](std::string_view m) {
                                            return !m.empty() && body.find(m) != std::string::npos;
                                          });
      // An interpolating body goes into the skeleton as well as into the literals, and is appended
      // before it is moved away. Earlier offsets stay right because the skeleton only grows at its
      // end.
      if (interpolated) out() += body;
      text_.literals[doc.placeholder] = std::move(body);
    }
    // The openers are settled; left in place, they would take the lines after the next newline
    // too.
    here_docs_.clear();
  }

  const Syntax syntax_;
  std::string_view code_;
  // The next byte of code_ to read. It has no fixed relation to offsets in the skeleton, which
  // shrinks with the comments and literals taken out.
  std::size_t pos_ = 0;
  CodeText text_;
  std::vector<std::size_t> parens_;  // offsets in the skeleton of the "(" still open
  std::vector<PendingHereDoc> here_docs_;
};

}  // namespace

CodeText read_code(Language language, std::string_view code) {
  // Vim commands pass through whole with no literals recorded, so callers search all of their
  // text, quoted parts included.
  if (language == Language::kVim) return {std::string(code), {}};
  return CodeReader(language, code).run();
}

}  // namespace quenlow::services::command_safety
