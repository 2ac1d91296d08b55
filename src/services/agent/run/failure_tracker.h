// The run's memory of its recent tool failures: the quiet end of a run that keeps failing the
// same way. Used by the run's thread only.
#pragma once

#include <cstddef>
#include <deque>
#include <string>
#include <string_view>
#include <unordered_map>

namespace quenlow::services::agent {

// The last 25 failure signatures of a run, oldest first, with a count per signature. A failure
// whose signature is already there four times is the fifth: it ends the run quietly.
class RepeatedFailureTracker {
 public:
  static constexpr std::size_t kWindow = 25;
  static constexpr std::size_t kRepeatLimit = 5;

  // Records one failure and answers true (go on); answers false and records nothing when it is
  // the fifth of its signature in the window (end the run quietly).
  bool record(const std::string& signature);

  std::size_t size() const { return window_.size(); }

 private:
  std::deque<std::string> window_;
  std::unordered_map<std::string, std::size_t> counts_;
};

// "{tool}:{compact arguments}": a failed validation or a failed tool.
std::string failure_signature(std::string_view tool_name, std::string_view compact_arguments);
// "denied:{tool}:{raw arguments}": a call the permission gate refused.
std::string refusal_signature(std::string_view tool_name, std::string_view raw_arguments);

}  // namespace quenlow::services::agent
