// One request as the fake server received it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quenlow::fakes {

// How the chunked body of an answer ended: every write sent ("done"), the connection dropped
// as scripted ("cut_off"), the client gone before the writes were through ("closed"), or the
// server stopping ("stopped"); when (milliseconds since the epoch) and how many writes went out.
struct StreamEnd {
  std::string how;
  std::int64_t at_ms = 0;
  std::size_t writes = 0;
};

// What the fake answered a request with: the status, the first bytes of the body (of a chunked
// answer, of its writes in order) and the gate that holds it until released (empty when none).
struct RecordedAnswer {
  int status = 0;
  std::string head;
  std::string gate;
};

struct RecordedRequest {
  std::string method;
  std::string path;
  std::string query;  // the raw text after "?", empty when none
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  std::optional<nlohmann::json> json;    // the body parsed, when it is JSON
  std::optional<StreamEnd> stream_end;   // set once a chunked answer to it has ended
  std::optional<RecordedAnswer> answer;  // set once its answer is chosen; none for control routes

  // The first header named `name`, ignoring case.
  std::optional<std::string> header(std::string_view name) const;
};

}  // namespace quenlow::fakes
