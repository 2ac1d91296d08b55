// The level filter: directives from the environment plus the fixed "quenlow=debug".
#pragma once

#include <spdlog/common.h>

#include <string>
#include <string_view>
#include <vector>

namespace quenlow::log {

// Directives are comma-separated: "level" sets the default, "target=level" sets a target and
// every module path below it, a bare "target" enables all of that target's levels. Levels are
// trace, debug, info, warn, error, off (any case) or 5..0. A directive that does not parse is
// skipped; a later directive for the same target replaces an earlier one.
class LogFilter {
 public:
  // The filter of `env_text` (empty when the variable is unset) plus the fixed directive.
  // With no environment directive at all the default is ERROR; otherwise targets that no
  // directive matches are off unless a bare level says otherwise.
  static LogFilter parse(std::string_view env_text);

  // The level of the most specific directive whose target is `target` or a "::"-separated
  // prefix of it; the default when none matches.
  spdlog::level::level_enum level_for(std::string_view target) const;

 private:
  struct Directive {
    std::string target;
    spdlog::level::level_enum level;
  };

  void add(std::string target, spdlog::level::level_enum level);

  spdlog::level::level_enum default_level_ = spdlog::level::off;
  std::vector<Directive> directives_;
};

}  // namespace quenlow::log
