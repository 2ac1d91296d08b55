/*
 * Parses ignore files into rules and decides what they say about a path. Parsing classifies each
 * pattern once, so that matching can settle plain names, "*suffix" patterns and literal prefixes
 * by comparing bytes and call wildmatch just for the rest. Rules stay in file order, which match
 * depends on because it searches from the end.
 */
#include "support/walk/ignore_rules.h"

#include <cstring>

#include "support/glob/wildmatch.h"

namespace quenlow::walk {
namespace {

// A backslash counts as special because the escape has to be resolved by wildmatch; comparing the
// raw bytes would look for the backslash itself.
bool is_glob_special(char c) {
  return c == '*' || c == '?' || c == '[' || c == '\\';
}

std::size_t literal_length(std::string_view pattern) {
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (is_glob_special(pattern[i])) return i;
  }
  return pattern.size();
}

bool has_wildcard(std::string_view text) {
  return literal_length(text) != text.size();
}

// Drops trailing blanks unless a backslash escapes them.
std::string_view trim_trailing_spaces(std::string_view line) {
  std::size_t end = line.size();
  // Start of the current run of blanks, or npos outside one; what is still set after the loop is
  // the trailing run. "a b  " resets it at "b", ends with 3 and keeps "a b".
  std::size_t last_space = std::string_view::npos;
  for (std::size_t i = 0; i < line.size(); ++i) {
    char c = line[i];
    if (c == ' ') {
      if (last_space == std::string_view::npos) last_space = i;
    } else if (c == '\\') {
      ++i;
      if (i >= line.size()) return line;
      last_space = std::string_view::npos;
    } else {
      last_space = std::string_view::npos;
    }
  }
  if (last_space != std::string_view::npos) end = last_space;
  return line.substr(0, end);
}

}  // namespace

IgnoreRules IgnoreRules::parse(std::string_view content) {
  IgnoreRules rules;
  if (content.substr(0, 3) == "\xEF\xBB\xBF") content.remove_prefix(3);
  while (!content.empty()) {
    auto newline = content.find('\n');
    std::string_view line = content.substr(0, newline);
    content = newline == std::string_view::npos ? std::string_view() : content.substr(newline + 1);
    if (line.empty() || line.front() == '#') continue;
    // Must come before the blanks are trimmed, since a carriage return at the end would hide the
    // blanks in front of it.
    if (line.back() == '\r') line.remove_suffix(1);
    line = trim_trailing_spaces(line);

    Rule rule;
    if (!line.empty() && line.front() == '!') {
      rule.negative = true;
      line.remove_prefix(1);
    }
    // The trailing slash has to go before the search for "/" below: "build/" then still matches by
    // name at any depth, while "a/build/" is anchored.
    if (!line.empty() && line.back() == '/') {
      rule.directory_only = true;
      line.remove_suffix(1);
    }
    rule.basename_only = line.find('/') == std::string_view::npos;
    rule.literal_prefix = literal_length(line);
    rule.ends_with = !line.empty() && line.front() == '*' && !has_wildcard(line.substr(1));
    rule.pattern = std::string(line);
    rules.rules_.push_back(std::move(rule));
  }
  return rules;
}

bool IgnoreRules::matches(const Rule& rule, std::string_view path, std::string_view basename) {
  std::string_view pattern = rule.pattern;
  if (rule.basename_only) {
    // The literal prefix covers the whole pattern, so there is no wildcard and equality decides.
    if (rule.literal_prefix == pattern.size()) return basename == pattern;
    if (rule.ends_with) {
      std::string_view suffix = pattern.substr(1);
      return suffix.size() <= basename.size() &&
             basename.substr(basename.size() - suffix.size()) == suffix;
    }
    return glob::wildmatch(pattern, basename, glob::kWildmatchNone);
  }
  // A pattern with a slash is anchored to the file's folder; a leading slash only says so.
  std::size_t prefix = rule.literal_prefix;
  // The slash was counted in literal_prefix, so both shrink together: "/build" goes from 6 to 5
  // and is compared with the path as "build".
  if (!pattern.empty() && pattern.front() == '/') {
    pattern.remove_prefix(1);
    --prefix;
  }
  if (prefix > 0) {
    if (prefix > path.size() || path.substr(0, prefix) != pattern.substr(0, prefix)) return false;
    pattern.remove_prefix(prefix);
    path.remove_prefix(prefix);
    if (pattern.empty() && path.empty()) return true;
  }
  return glob::wildmatch(pattern, path, glob::kWildmatchPathname);
}

RuleMatch IgnoreRules::match(std::string_view path, bool is_dir) const {
  auto slash = path.rfind('/');
  std::string_view basename = slash == std::string_view::npos ? path : path.substr(slash + 1);
  // Backwards, so the last matching rule decides: after "*.log" and "!keep.log", keep.log meets
  // the negation first and is whitelisted.
  for (auto rule = rules_.rbegin(); rule != rules_.rend(); ++rule) {
    if (rule->directory_only && !is_dir) continue;
    if (matches(*rule, path, basename)) {
      return rule->negative ? RuleMatch::kWhitelist : RuleMatch::kIgnore;
    }
  }
  return RuleMatch::kNone;
}

}  // namespace quenlow::walk
