/*
 * Turns directive text into a table of target levels and looks up the level for a target. parse
 * sorts each comma-separated piece into a bare level, a bare target or a target with a level, and
 * add keeps one entry per target, the latest winning. level_for then picks the longest entry that
 * covers the target and falls back on the default worked out at the end of parse.
 */
#include "support/log/filter.h"

#include <algorithm>
#include <cctype>
#include <optional>

namespace quenlow::log {

namespace {

namespace level = spdlog::level;

constexpr std::string_view kFixedTarget = "quenlow";
constexpr level::level_enum kFixedLevel = level::debug;

std::string_view trim(std::string_view text) {
  auto blank = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

std::optional<level::level_enum> parse_level(std::string_view text) {
  struct Name {
    std::string_view word;
    std::string_view digit;
    level::level_enum level;
  };
  static constexpr Name kNames[] = {
      {"off", "0", level::off},   {"error", "1", level::err},   {"warn", "2", level::warn},
      {"info", "3", level::info}, {"debug", "4", level::debug}, {"trace", "5", level::trace},
  };
  auto word = lower(text);
  for (const auto& name : kNames) {
    if (word == name.word || word == name.digit) return name.level;
  }
  return std::nullopt;
}

// Target names are module paths; anything with filter syntax we do not support is refused.
bool valid_target(std::string_view target) {
  return !target.empty() && target.find_first_of("[]{}= \t") == std::string_view::npos;
}

// True when `prefix` is `target` or a whole leading "::"-separated part of it.
bool covers(std::string_view prefix, std::string_view target) {
  if (!target.starts_with(prefix)) return false;
  // The rest must start at a separator: "quenlow" covers "quenlow::log" but not "quenlowish".
  return target.size() == prefix.size() || target.substr(prefix.size()).starts_with("::");
}

}  // namespace

LogFilter LogFilter::parse(std::string_view env_text) {
  LogFilter filter;
  std::optional<level::level_enum> bare_level;
  bool any = false;
  while (!env_text.empty()) {
    auto comma = env_text.find(',');
    auto piece = trim(env_text.substr(0, comma));
    // npos + 1 would wrap to 0 and the last piece would be read forever, so the text is emptied
    // instead.
    env_text = comma == std::string_view::npos ? std::string_view() : env_text.substr(comma + 1);
    if (piece.empty()) continue;
    auto equals = piece.find('=');
    if (equals == std::string_view::npos) {
      // Levels are tried first, so "debug" or "4" alone sets the default and can't name a target.
      if (auto parsed = parse_level(piece)) {
        bare_level = parsed;
        any = true;
      } else if (valid_target(piece)) {
        filter.add(std::string(piece), level::trace);
        any = true;
      }
      continue;
    }
    auto target = trim(piece.substr(0, equals));
    auto parsed = parse_level(trim(piece.substr(equals + 1)));
    if (!parsed || !valid_target(target)) continue;
    filter.add(std::string(target), *parsed);
    any = true;
  }
  // "net=info" alone leaves unmatched targets off, "warn,net=info" gives them warn, and text with
  // no usable directive gives err.
  filter.default_level_ = bare_level.value_or(any ? level::off : level::err);
  // Added last, so it replaces "quenlow=trace" from the environment, while "quenlow::log=trace" is
  // longer and still wins below it. It is not counted in any, so it can't turn the default off.
  filter.add(std::string(kFixedTarget), kFixedLevel);
  return filter;
}

level::level_enum LogFilter::level_for(std::string_view target) const {
  const Directive* best = nullptr;
  for (const auto& directive : directives_) {
    if (!covers(directive.target, target)) continue;
    if (!best || directive.target.size() > best->target.size()) best = &directive;
  }
  return best ? best->level : default_level_;
}

void LogFilter::add(std::string target, level::level_enum level) {
  auto same = std::find_if(directives_.begin(), directives_.end(),
                           [&](const Directive& d) { return d.target == target; });
  if (same != directives_.end()) {
    same->level = level;
  } else {
    directives_.push_back({std::move(target), level});
  }
}

}  // namespace quenlow::log
