// Whether a semantic-index run is in progress; a second request returns at once while it is.
#pragma once

#include "app/state/run_flag.h"

namespace quenlow::app {

class IndexerState : public RunFlag {};

}  // namespace quenlow::app
