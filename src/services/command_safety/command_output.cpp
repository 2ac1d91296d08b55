// What a command reads and writes when the line itself shows it: the text on its input (a
// here-document, a here-string, a file the line wrote, a known text piped in) and the text echo,
// printf, cat and tee write out. A script written by such a command is judged by this text.
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "services/command_safety/command_check.h"
#include "services/command_safety/command_words.h"
#include "support/text/case_map.h"

namespace quenlow::services::command_safety {
namespace {

// Decodes the backslash escape at `pos` (just past the backslash) into `out`, as printf reads
// it in its format (`octal_zero`: %b's \0NNN). False for "\c", which ends all output.
bool decode_escape(std::string_view text, std::size_t& pos, std::string& out, bool octal_zero) {
  static constexpr std::string_view kLetters = "\\abefnrtv\"'";
  static constexpr std::string_view kCodes = "\\\a\b\x1b\f\n\r\t\v\"'";
  if (pos >= text.size()) {
    out += '\\';
    return true;
  }
  const char c = text[pos++];
  if (const std::size_t k = kLetters.find(c); k != std::string_view::npos) {
    out += kCodes[k];
  } else if (c == 'c') {
    return false;
  } else if (c >= '0' && c <= '7') {
    if (!octal_zero || c != '0') --pos;  // %b's \0NNN: the 0 only opens the digits
    decode_octal_escape(text, pos, 3, out);
  } else if (c == 'x' || c == 'u' || c == 'U') {
    decode_hex_escape(text, pos, c, out);
  } else {
    out += '\\';
    out += c;
  }
  return true;
}

// `printf FORMAT ARGS…` as the shell's printf writes it; none for a conversion it cannot show.
std::optional<std::string> printf_output(std::span<const ShellWord> args) {
  if (!args.empty() && args[0].value == "--") args = args.subspan(1);
  if (args.empty()) return std::nullopt;
  if (args[0].value == "-v") return std::string();  // assigns a variable, writes nothing
  for (const ShellWord& arg : args) {
    if (arg.expands) return std::nullopt;
  }
  const std::string_view format = args[0].value;
  std::size_t next = 1;
  const auto take = [&]() -> std::string {
    return next < args.size() ? args[next++].value : std::string();
  };
  std::string out;
  do {
    const std::size_t before = next;
    for (std::size_t pos = 0; pos < format.size();) {
      const char c = format[pos++];
      if (c == '\\') {
        if (!decode_escape(format, pos, out, false)) return out;
        continue;
      }
      if (c != '%') {
        out += c;
        continue;
      }
      if (pos < format.size() && format[pos] == '%') {
        out += '%';
        ++pos;
        continue;
      }
      while (pos < format.size() &&
             std::string_view("-+ #0'").find(format[pos]) != std::string_view::npos)
        ++pos;
      if (pos < format.size() && format[pos] == '*') {
        take();
        ++pos;
      }
      while (pos < format.size() && format[pos] >= '0' && format[pos] <= '9') ++pos;
      std::optional<std::size_t> precision;
      if (pos < format.size() && format[pos] == '.') {
        ++pos;
        if (pos < format.size() && format[pos] == '*') {
          precision = std::strtoul(take().c_str(), nullptr, 10);
          ++pos;
        } else {
          std::size_t digits = 0;
          while (pos < format.size() && format[pos] >= '0' && format[pos] <= '9') {
            digits = digits * 10 + (format[pos++] - '0');
          }
          precision = digits;
        }
      }
      if (pos >= format.size()) return std::nullopt;
      const char conversion = format[pos++];
      std::string value;
      if (conversion == 's') {
        value = take();
      } else if (conversion == 'b') {
        const std::string raw = take();
        for (std::size_t at = 0; at < raw.size();) {
          const char r = raw[at++];
          if (r != '\\') {
            value += r;
          } else if (!decode_escape(raw, at, value, true)) {
            return out + value;
          }
        }
      } else if (conversion == 'c') {
        value = take().substr(0, 1);
      } else if (std::string_view("diouxXeEfFgGaA").find(conversion) != std::string_view::npos) {
        value = take();
        if (value.empty()) value = "0";
        precision.reset();
      } else {
        return std::nullopt;  // %q and the like
      }
      if (precision) value = value.substr(0, *precision);
      out += value;
    }
    if (next == before) break;
  } while (next < args.size());
  return out;
}

// `echo [-neE] WORDS…`; none when a backslash may be read as an escape by one shell and not by
// another. With -e every shell reads the escapes (one that does not know -e writes it too).
std::optional<std::string> echo_output(std::span<const ShellWord> args) {
  bool newline = true;
  std::optional<bool> escapes;  // none: as the shell's echo has it
  std::size_t i = 0;
  for (; i < args.size(); ++i) {
    const std::string_view arg = args[i].value;
    if (arg.size() < 2 || arg[0] != '-' ||
        arg.find_first_not_of("neE", 1) != std::string_view::npos) {
      break;
    }
    for (const char letter : arg.substr(1)) {
      if (letter == 'n') newline = false;
      if (letter != 'n') escapes = letter == 'e';
    }
  }
  std::string out;
  for (std::size_t k = i; k < args.size(); ++k) {
    const std::string_view value = args[k].value;
    const bool backslash = value.find('\\') != std::string_view::npos;
    if (args[k].expands || (backslash && !escapes)) return std::nullopt;
    if (k > i) out += ' ';
    if (!backslash || !*escapes) {
      out += value;
      continue;
    }
    for (std::size_t at = 0; at < value.size();) {
      const char c = value[at++];
      if (c != '\\') {
        out += c;
      } else if (!decode_escape(value, at, out, true)) {
        return out;  // "\c" ends the output
      }
    }
  }
  if (newline) out += '\n';
  return out;
}

// `cat [-u] [FILE…]`: its input, or files whose text the line shows.
std::optional<std::string> cat_output(const ProgramCall& call) {
  std::string out;
  bool any_file = false;
  for (const ShellWord& arg : call.args) {
    if (arg.value == "-u") continue;
    if (arg.value.size() > 1 && arg.value[0] == '-') return std::nullopt;  // -n, -A, … change it
    std::optional<std::string> part;
    if (arg.value == "-") {
      part = known_input(call.command, call.context);
    } else {
      part = written_text(arg, call.context).value_or(std::nullopt);
    }
    if (!part) return std::nullopt;
    out += *part;
    any_file = true;
  }
  if (!any_file) return known_input(call.command, call.context);
  return out;
}

}  // namespace

std::optional<std::string> known_input(const ShellCommand& command, const CheckContext& context) {
  if (!command.here_documents.empty()) return command.here_documents.back();
  for (auto r = command.redirections.rbegin(); r != command.redirections.rend(); ++r) {
    if (r->op == "<<<") return r->target.value + "\n";
    if (r->op == "<") {
      if (r->target.value == "/dev/null") return std::string();
      return written_text(r->target, context).value_or(std::nullopt);
    }
  }
  if (command.piped) return context.piped_text;
  return std::nullopt;
}

std::optional<std::string> known_output(const ProgramCall& call) {
  const std::string_view name = call.lower_name;
  if (name == "echo") return echo_output(call.args);
  if (name == "printf") return printf_output(call.args);
  if (name == "cat") return cat_output(call);
  if (name == "tee" || name == "sponge") return known_input(call.command, call.context);
  if (name == ":" || name == "true") return std::string();
  return std::nullopt;
}

}  // namespace quenlow::services::command_safety
