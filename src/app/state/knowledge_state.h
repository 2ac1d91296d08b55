// Whether a knowledge generation is running; a second one is refused while it is.
#pragma once

#include "app/state/run_flag.h"

namespace quenlow::app {

class KnowledgeState : public RunFlag {};

}  // namespace quenlow::app
