// Header fields as an ordered list of name/value pairs.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quenlow::http {

struct Header {
  std::string name;
  std::string value;

  bool operator==(const Header&) const = default;
};

// In the order they were given or received; names may repeat.
using Headers = std::vector<Header>;

// The value of the first field named `name` (compared without regard to ASCII case).
std::optional<std::string_view> find_header(const Headers& headers, std::string_view name);

}  // namespace quenlow::http
