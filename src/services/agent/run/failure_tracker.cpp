#include "services/agent/run/failure_tracker.h"

namespace quenlow::services::agent {

bool RepeatedFailureTracker::record(const std::string& signature) {
  auto found = counts_.find(signature);
  if (found != counts_.end() && found->second + 1 >= kRepeatLimit) return false;
  window_.push_back(signature);
  ++counts_[signature];
  while (window_.size() > kWindow) {
    auto oldest = counts_.find(window_.front());
    if (--oldest->second == 0) counts_.erase(oldest);
    window_.pop_front();
  }
  return true;
}

std::string failure_signature(std::string_view tool_name, std::string_view compact_arguments) {
  std::string signature(tool_name);
  signature += ':';
  signature += compact_arguments;
  return signature;
}

std::string refusal_signature(std::string_view tool_name, std::string_view raw_arguments) {
  return "denied:" + failure_signature(tool_name, raw_arguments);
}

}  // namespace quenlow::services::agent
