// Whether a knowledge generation is running; a second one is refused while it is.
#pragma once

#include <string_view>

#include "support/runtime/run_flag.h"

namespace quenlow::services::knowledge {

class KnowledgeState : public runtime::RunFlag {
 public:
  // The name commands know it by.
  static constexpr std::string_view kStateName = "state";
};

}  // namespace quenlow::services::knowledge
