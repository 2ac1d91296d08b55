#include "services/tools/ripgrep.h"

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "services/tools/tool.h"
#include "services/tools/tool_row.h"
#include "support/json/io.h"
#include "support/process/program_search.h"
#include "support/text/trim.h"
#include "support/text/utf8.h"

namespace quenlow::services::tools {
namespace {

constexpr std::string_view kTypePrefix = "{\"type\":\"";
// How JsonShortener's cut mark reads once parsed: U+FFFF.
constexpr std::string_view kCutMark = "\xEF\xBF\xBF";

// The strict reader refuses a few texts the library's parser takes (deeper than 127 levels, a
// byte-order mark first, anything after a NUL byte); those go to the library, as before.
bool is_json(std::string_view line) {
  try {
    json::TextReader reader(line);
    reader.skip();
    reader.finish();
    return true;
  } catch (const json::Error&) {
    return json::Value::accept(line);
  }
}

}  // namespace

std::optional<RgMessage> read_rg_message(std::string_view line) {
  // As in is_json: what the strict reader refuses is read by the library.
  try {
    return json::read_lenient<RgMessage>(line);
  } catch (const json::Error&) {
    const json::Value message = json::Value::parse(line, nullptr, false);
    if (message.is_discarded()) return std::nullopt;
    return json::from_value_lenient<RgMessage>(message);
  }
}

GrepArgs grep_args(const GrepCall& call, const std::filesystem::path& workspace_dir) {
  return {call.pattern, call.path ? *call.path : text::to_utf8_lossy(workspace_dir.string()),
          call.include, call.exclude, static_cast<std::uint32_t>(call.max_results)};
}

GrepArgs read_grep_args(const json::Value& args, const std::filesystem::path& workspace_dir) {
  return grep_args(read_tool_args<GrepCall>(args), workspace_dir);
}

std::vector<std::filesystem::path> ripgrep_candidates(const std::filesystem::path& program_dir) {
  return {program_dir / "rg", program_dir / "bin" / "rg", program_dir / "resources" / "rg"};
}

std::optional<std::filesystem::path> find_ripgrep(
    const std::optional<std::filesystem::path>& program_dir, std::string_view path_value) {
  if (program_dir) {
    for (const auto& candidate : ripgrep_candidates(*program_dir)) {
      if (process::is_executable_file(candidate)) return candidate;
    }
  }
  return process::find_on_path("rg", path_value);
}

std::vector<std::string> ripgrep_args(const GrepArgs& args) {
  std::vector<std::string> out = {"--json",       "--max-count", std::to_string(args.max_count),
                                  "--no-heading", "--color",     "never"};
  if (args.include) {
    out.push_back("-g");
    out.push_back(*args.include);
  }
  if (args.exclude) {
    out.push_back("-g");
    out.push_back("!" + *args.exclude);
  }
  out.push_back("--");
  out.push_back(args.pattern);
  out.push_back(args.path);
  return out;
}

void MatchCollector::feed(std::string_view bytes) {
  while (!bytes.empty()) {
    const std::size_t end = bytes.find('\n');
    if (end == std::string_view::npos) {
      line_.feed(bytes);
      line_open_ = true;
      return;
    }
    if (line_open_) {
      line_.feed(bytes.substr(0, end));
      end_line();
    } else {
      add_line(bytes.substr(0, end));
    }
    bytes.remove_prefix(end + 1);
  }
}

void MatchCollector::finish() {
  if (line_open_) end_line();
}

void MatchCollector::add_line(std::string_view line) {
  // Most lines are far below the caps: read where they lie, uncopied.
  if (line_.keeps_whole(line)) {
    add_message(line);
    return;
  }
  line_.feed(line);
  end_line();
}

void MatchCollector::end_line() {
  // A message too large even when cut short is skipped like one that does not parse.
  if (!line_.overflowed()) add_message(line_.copy());
  line_.clear();
  line_open_ = false;
}

void MatchCollector::add_message(std::string_view line) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  // ripgrep writes the type first; other message kinds are skipped without parsing them.
  if (line.substr(0, kTypePrefix.size()) == kTypePrefix &&
      line.substr(kTypePrefix.size(), 6) != "match\"") {
    return;
  }
  std::string decoded;
  if (!text::is_valid_utf8(line)) {
    decoded = text::to_utf8_lossy(line);
    line = decoded;
  }
  if (shown_.size() >= kGrepResultCap) {
    // Past the shown ones only the count matters: a valid "match" message counts.
    if (line.substr(0, kTypePrefix.size()) == kTypePrefix && is_json(line)) {
      ++total_;
      return;
    }
  }
  const std::optional<RgMessage> message = read_rg_message(line);
  if (!message || message->type != "match") return;
  ++total_;
  if (shown_.size() >= kGrepResultCap) return;
  const RgMatchData& data = message->data;
  std::string_view text = data.lines.text;
  std::string note;
  if (text.ends_with(kCutMark)) {
    text.remove_suffix(kCutMark.size());
    note = fmt::format(" [... line cut after {} bytes ...]", text.size());
  }
  shown_.push_back(
      fmt::format("{}:{}:{}{}", data.path.text, data.line_number, text::trim_end(text), note));
}

std::string grep_result_text(const MatchCollector& matches, std::string_view stderr_bytes) {
  if (matches.total() > 0) {
    std::string text;
    for (std::size_t i = 0; i < matches.shown().size(); ++i) {
      if (i > 0) text.push_back('\n');
      text.append(matches.shown()[i]);
    }
    if (matches.total() > kGrepResultCap) {
      text.append(fmt::format("\n\n[... showing first {} of {} matches ...]", kGrepResultCap,
                              matches.total()));
    }
    return text;
  }
  std::string errors = text::to_utf8_lossy(stderr_bytes);
  if (!errors.empty() && errors.find("No files were searched") == std::string::npos) {
    return fmt::format("No matches found. (stderr: {})", text::trim(errors));
  }
  return "No matches found.";
}

}  // namespace quenlow::services::tools
