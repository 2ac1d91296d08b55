/*
 * Turns a code skeleton into a list of calls, and offers helpers to match their receivers, pick
 * their arguments and blank them out. The reader scans for names, decides whether each one starts
 * a call, then splits what follows at the commas outside brackets. Skeleton offsets tie it
 * together: an argument written as `""` gets its text from `text.literals` under the offset of its
 * opening quote. Names, receivers and argument texts are views, so the CodeText that was read must
 * outlive the calls and keep its skeleton unchanged.
 */
#include "services/command_safety/code_calls.h"

#include <algorithm>

#include "support/text/trim.h"

namespace quenlow::services::command_safety {
namespace {

class CallReader {
 public:
  CallReader(Language language, const CodeText& text)
      : language_(language), text_(text), skeleton_(text.skeleton) {}

  std::vector<CodeCall> run() {
    std::vector<CodeCall> calls;
    for (std::size_t i = 0; i < skeleton_.size(); ++i) {
      const char c = skeleton_[i];
      if (!is_code_name_char(language_, c) ||
          (i > 0 && is_code_name_char(language_, skeleton_[i - 1]))) {
        continue;
      }
      std::size_t end = i;
      while (end < skeleton_.size() && is_code_name_char(language_, skeleton_[end])) ++end;
      std::optional<CodeCall> call = read_call(i, end);
      if (call) calls.push_back(std::move(*call));
      // Resumes right behind the name, not behind the call, so calls inside the arguments are read
      // as well: `f(g(x))` yields `f`, then `g`.
      i = end - 1;
    }
    return calls;
  }

 private:
  std::optional<CodeCall> read_call(std::size_t start, std::size_t end) const {
    CodeCall call{.name = skeleton_.substr(start, end - start), .start = start};
    call.receiver = receiver_before(start);
    std::size_t at = end;
    while (at < skeleton_.size() && skeleton_[at] == ' ') ++at;
    if (at < skeleton_.size() && skeleton_[at] == '(') {
      call.args = arguments(at + 1, ")", true);
      return call;
    }
    // Perl and Ruby call without parentheses: `open F, ">x";`, `File.write "x", ""`.
    const bool bare = language_ == Language::kPerl || language_ == Language::kRuby;
    // Without parentheses, a blank must follow the name and the next character must not be an
    // operator or separator: `open F` is a call, `x = 1` is not.
    if (!bare || at == end || at >= skeleton_.size() ||
        std::string_view("=;,)}]+-*/<>|&.?:").find(skeleton_[at]) != std::string_view::npos) {
      return std::nullopt;
    }
    call.args = arguments(at, ";\n}", false);
    return call;
  }

  std::string_view receiver_before(std::size_t start) const {
    std::size_t end = start;
    if (end >= 1 && skeleton_[end - 1] == '.') {
      end -= 1;
    } else if (end >= 2 &&
               (skeleton_.substr(end - 2, 2) == "::" || skeleton_.substr(end - 2, 2) == "->")) {
      end -= 2;
    } else {
      return {};
    }
    if (end > 0 && skeleton_[end - 1] == ')') return ")";
    std::size_t begin = end;
    // Takes only the nearest name, so `a.b.c()` has the receiver `b`. `$` is no name character and
    // is let in here to keep variables such as `$fh` whole.
    while (begin > 0 &&
           (is_code_name_char(language_, skeleton_[begin - 1]) || skeleton_[begin - 1] == '$')) {
      --begin;
    }
    return skeleton_.substr(begin, end - begin);
  }

  // The arguments from `at` up to the first of `stops` outside brackets (past the matching ")"
  // when `parenthesised`).
  std::vector<CodeArgument> arguments(std::size_t at, std::string_view stops,
                                      bool parenthesised) const {
    std::vector<CodeArgument> args;
    int depth = 0;
    std::size_t from = at;
    // Runs one step past the end, where the `'\0'` acts as a stop, so the last argument of an
    // unclosed call is still added.
    for (std::size_t i = at; i <= skeleton_.size(); ++i) {
      const char c = i < skeleton_.size() ? skeleton_[i] : '\0';
      const bool stop = c == '\0' || (depth == 0 && stops.find(c) != std::string_view::npos);
      if (stop || (depth == 0 && c == ',')) {
        const std::string_view raw = skeleton_.substr(from, i - from);
        const std::size_t lead = raw.find_first_not_of(" \t\n");
        // Blank parts add nothing, so `f()` has no arguments. The offset passed on is where the
        // trimmed text starts in the skeleton.
        if (lead != std::string_view::npos) args.push_back(argument(text::trim(raw), from + lead));
        from = i + 1;
        if (stop) break;
        continue;
      }
      if (c == '(' || c == '[' || c == '{') ++depth;
      if (c == ')' || c == ']' || c == '}') {
        if (depth == 0 && parenthesised) break;
        --depth;
      }
    }
    return args;
  }

  CodeArgument argument(std::string_view part, std::size_t offset) const {
    CodeArgument arg{.text = part};
    std::size_t name_end = 0;
    while (name_end < part.size() && is_code_name_char(language_, part[name_end])) ++name_end;
    std::size_t after = name_end;
    while (after < part.size() && part[after] == ' ') ++after;
    // A doubled sign is no keyword mark: `a == b` and `A::B` stay whole, while `mode=""` and
    // `flags: ""` are split.
    const bool keyword_equals = after < part.size() && part[after] == '=' &&
                                (after + 1 >= part.size() || part[after + 1] != '=');
    const bool keyword_colon = after < part.size() && part[after] == ':' &&
                               (after + 1 >= part.size() || part[after + 1] != ':');
    if (name_end > 0 && (keyword_equals || keyword_colon)) {
      arg.key = part.substr(0, name_end);
      const std::string_view value = text::trim(part.substr(after + 1));
      // Moves the offset from the keyword to its value, as the literal is filed under the value's
      // quote: for `mode=""` at offset 10, the value is found at 5 in the part, giving 15.
      offset += value.empty() ? 0 : part.find(value, after + 1);
      arg.text = value;
    }
    if (arg.text == "\"\"") {
      const auto literal = text_.literals.find(offset);
      if (literal != text_.literals.end()) arg.literal = literal->second;
    }
    return arg;
  }

  Language language_;
  const CodeText& text_;
  std::string_view skeleton_;
};

}  // namespace

std::vector<CodeCall> read_calls(Language language, const CodeText& text) {
  return CallReader(language, text).run();
}

std::vector<const CodeArgument*> positional(const CodeCall& call) {
  std::vector<const CodeArgument*> out;
  for (const CodeArgument& arg : call.args) {
    if (arg.key.empty()) out.push_back(&arg);
  }
  return out;
}

// Walks back from the separator to the ")" and on to its matching "(". In `Path("").chmod(0)` the
// name starts at 9, the ")" is at 7 and the "(" at 4, so the literal is looked up at 5. With no
// matching "(", `open` ends at 0, the maker is empty and the result is none.
std::optional<std::string> path_receiver(const CodeText& text, const CodeCall& call) {
  if (call.receiver != ")") return std::nullopt;
  const std::string_view skeleton = text.skeleton;
  std::size_t close = call.start - 1;  // the "."
  while (close > 0 && skeleton[close] != ')') --close;
  int depth = 0;
  std::size_t open = close;
  for (; open > 0; --open) {
    if (skeleton[open] == ')') ++depth;
    if (skeleton[open] == '(' && --depth == 0) break;
  }
  const std::string_view maker = skeleton.substr(0, open);
  if (!maker.ends_with("Path")) return std::nullopt;
  const std::string_view inside = text::trim(skeleton.substr(open + 1, close - open - 1));
  if (inside != "\"\"") return std::nullopt;
  const auto literal = text.literals.find(skeleton.find("\"\"", open + 1));
  if (literal == text.literals.end()) return std::nullopt;
  return literal->second;
}

bool is_code_name_char(Language language, char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         (language == Language::kR && c == '.') || (language == Language::kEmacs && c == '-');
}

// Compares whole names, so with "- Kernel" a call on nothing or on `Kernel` fits, but one on
// `Kern` does not. An empty list fits nothing.
bool receiver_fits(std::string_view receivers, std::string_view receiver) {
  for (std::size_t at = 0; at < receivers.size();) {
    const std::size_t end = std::min(receivers.find(' ', at), receivers.size());
    const std::string_view allowed = receivers.substr(at, end - at);
    at = end + 1;
    if (allowed == "*"   ? !receiver.empty()
        : allowed == "-" ? receiver.empty()
                         : allowed == receiver) {
      return true;
    }
  }
  return false;
}

// The length never changes, so offsets taken before blanking, among them the keys of the literals,
// still point to the same places.
void blank(std::string& text, std::size_t from, std::size_t to) {
  for (std::size_t i = from; i < to && i < text.size(); ++i) {
    if (text[i] != '\n') text[i] = ' ';
  }
}

}  // namespace quenlow::services::command_safety
