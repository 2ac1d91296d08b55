// One request as the fake server received it.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quenlow::fakes {

struct RecordedRequest {
  std::string method;
  std::string path;
  std::string query;  // the raw text after "?", empty when none
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  std::optional<nlohmann::json> json;  // the body parsed, when it is JSON

  // The first header named `name`, ignoring case.
  std::optional<std::string> header(std::string_view name) const;
};

}  // namespace quenlow::fakes
