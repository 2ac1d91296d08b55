// The payloads of one sending written straight into where they leave: a host hands its output
// buffer and the text that frames each payload there, and the producer appends each payload
// between, so no payload is written twice.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace quenlow::records {

// Where a producer appends the payloads of one sending: to `out`, each payload between `before`
// and `after`.
struct PayloadFrame {
  std::string& out;
  std::string_view before;
  std::string_view after;
};

// Appends every payload of one sending through the frame, each compact JSON; runs exactly once
// for its sending. A host may hold its output's lock while it runs, so it sends no event itself.
using PayloadWriter = std::function<void(const PayloadFrame& frame)>;

// The payloads `write` appends, gathered into `text`, one view into it each: what a receiver
// that takes finished payloads is handed. (Compact JSON holds no line feed, which separates
// them.)
std::vector<std::string_view> gather_payloads(const PayloadWriter& write, std::string& text);

}  // namespace quenlow::records
