// Whether a knowledge generation is running; a second one is refused while it is.
#pragma once

#include <string_view>

#include "app/state/run_flag.h"

namespace quenlow::app {

class KnowledgeState : public RunFlag {
 public:
  // The name commands know it by.
  static constexpr std::string_view kStateName = "state";
};

}  // namespace quenlow::app
