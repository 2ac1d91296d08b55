/*
 * Builds a child's environment as a map sorted by name, copied from this process or started empty,
 * then changed by name and flattened to strings for exec.
 */
#include "support/process/command.h"

#include <unistd.h>

#include <cstring>

namespace quenlow::process {

Environment Environment::inherit() {
  Environment environment;
  for (char** entry = environ; entry && *entry; ++entry) {
    std::string_view text(*entry);
    auto equals = text.find('=');
    // Skips entries without a name: "=x" has its '=' at position 0, and "x" has none.
    if (equals == std::string_view::npos || equals == 0) continue;
    // Splits at the first '=', so "A=b=c" gives A the value "b=c". Of duplicate names the last
    // wins.
    environment.variables_.insert_or_assign(std::string(text.substr(0, equals)),
                                            std::string(text.substr(equals + 1)));
  }
  return environment;
}

Environment& Environment::set(std::string name, std::string value) {
  variables_.insert_or_assign(std::move(name), std::move(value));
  return *this;
}

Environment& Environment::unset(std::string_view name) {
  auto found = variables_.find(name);
  if (found != variables_.end()) variables_.erase(found);
  return *this;
}

std::optional<std::string> Environment::get(std::string_view name) const {
  auto found = variables_.find(name);
  if (found == variables_.end()) return std::nullopt;
  return found->second;
}

std::vector<std::string> Environment::entries() const {
  std::vector<std::string> entries;
  entries.reserve(variables_.size());
  for (const auto& [name, value] : variables_) entries.push_back(name + "=" + value);
  return entries;
}

}  // namespace quenlow::process
